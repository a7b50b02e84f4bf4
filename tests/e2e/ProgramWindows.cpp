/*
 * Finds windows by running xdotool through TestDesktop::run and reading the window ids it prints.
 * The title goes into an anchored regular expression in single quotes, so it matches the whole
 * title as a pattern. waitForWindow and closeAnsweringSave repeat windowsNamed every 100 ms until
 * their deadline.
 */
#include "ProgramWindows.h"

#include <chrono>
#include <sstream>
#include <thread>

std::vector<std::string> windowsNamed(const TestDesktop& desktop, const std::string& title, pid_t pid)
{
    // --all: xdotool otherwise takes a window that meets any one condition.
    const std::string byProcess = pid > 0 ? " --all --pid " + std::to_string(pid) : "";
    const std::string out =
        desktop.run("xdotool search --onlyvisible" + byProcess + " --name '^" + title + "$' 2>/dev/null");
    std::vector<std::string> ids;
    std::istringstream lines(out);
    // Each line of output is one window id; empty lines are skipped.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.push_back(line);
    return ids;
}

bool waitForWindow(const TestDesktop& desktop, const std::string& title, double seconds, pid_t pid)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (!windowsNamed(desktop, title, pid).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool closeAnsweringSave(const TestDesktop& desktop, ProgramProcess& program, double seconds)
{
    // If no main window is found, nothing is closed, but the loop below still watches the process
    // until the deadline.
    const auto windows = windowsNamed(desktop, "Quillfen tandor", program.pid());
    if (!windows.empty())
        desktop.run("wmctrl -i -c " + windows.front());
    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (program.running() && std::chrono::steady_clock::now() < end) {
        const auto question = windowsNamed(desktop, "Exit Quillfen tandor", program.pid());
        if (!question.empty()) {
            // Return is pressed at every sighting of the question, so it may be answered more than
            // once before the program ends.
            desktop.run("xdotool windowactivate --sync " + question.front() + " key Return");
            answered = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return answered;
}
