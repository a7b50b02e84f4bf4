#include "app/project/ProjectFile.h"

#include "app/project/ProjectWriter.h"
#include "app/project/ReplaceFile.h"

#include <exception>
#include <fstream>
#include <iterator>

namespace {

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

ProjectReadResult OpenProjectFile(const std::string& path, ProjectHost& host) {
    try {
        std::string bytes;
        if (!readWholeFile(path, bytes)) {
            host.logError("Failed to open project \"" + path + "\"");
            host.showMessage("File Error", "Failed to open file.");
            return {false, false};
        }
        return ReadProject(bytes, host);
    } catch (const std::exception&) {
        host.logError("Caught an exception when trying to open/read \"" + path + "\"");
        return {false, false};
    }
}

bool SaveProjectFile(const std::string& path, ProjectHost& host) {
    std::string bytes;
    std::string why;
    if (!WriteProject(host, bytes)) {
        why = "the set-up cannot be written as a project";
    } else if (ReplaceFileContents(path, bytes, why)) {
        return true;
    }
    host.logError("Could not save project \"" + path + "\": " + why);
    host.showMessage("File Error", "Could not create file.");
    return false;
}
