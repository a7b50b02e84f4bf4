/*
 * Grades a name by the lowest class among its characters and stops at the first class-0 character,
 * since no class is lower.
 */
#include "support/files/FileNameChars.h"

#include <cstring>

namespace {

int ClassOf(char c) {
    // strchr also finds the terminating NUL, hence the c != '\0' tests.
    if (c != '\0' && std::strchr("\"*:<>?\\|", c) != nullptr)
        return 0;
    if (c == '/')
        return 1;
    if (c != '\0' && std::strchr("#$&'();`", c) != nullptr)
        return 2;
    return 4;
}

}  // namespace

int CheckFileNameChars(const char* name, char* worst) {
    int grade = 4;
    if (name == nullptr)
        return grade;
    for (const char* p = name; *p != '\0'; ++p) {
        int c = ClassOf(*p);
        if (c < grade) {
            grade = c;
            if (worst != nullptr)
                *worst = *p;
            if (grade == 0)
                break;
        }
    }
    return grade;
}
