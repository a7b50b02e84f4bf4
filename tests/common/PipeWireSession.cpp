/*
 * Runs a private PipeWire session for tests inside a fresh temporary folder that holds the runtime
 * folder, configuration, state and one log per program. The constructor makes the folder and calls
 * start(), which launches dbus-daemon, pipewire and wireplumber in that order as forked children
 * and waits for each to come up. setEnvironment points this process at the session and records
 * what each variable was, so the destructor can restore it after stop() ends the children newest
 * first. environment() gives another process what it needs to reach the same session through
 * pipewire-jack's libjack; portList and forceRate drive the session's command-line tools through a
 * shell.
 */
#include "common/PipeWireSession.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <jack/jack.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Indexed by channel without a bounds check, so playbackPort and monitorPort accept only channel 0
// or 1.
const char* const kChannelNames[] = {"FL", "FR"};

// The tools a session runs, besides pipewire-jack's libjack.
const char* const kPrograms[] = {"dbus-daemon", "pipewire", "wireplumber", "pw-metadata", "pw-jack", "jack_lsp"};

// Tries each PATH entry for an executable `program`, falling back to "/usr/bin:/bin" when PATH is
// unset. Empty entries are skipped rather than read as the current folder.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs a shell command line and returns its standard output.
std::string output(const std::string& command, int* status = nullptr)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status)
            *status = -1;
        return text;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    // The status is the shell's exit code when it exits normally, and -1 when it is ended by a
    // signal or popen fails.
    const int rc = pclose(pipe);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return text;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// waitpid with WNOHANG returns 0 while the child still runs. Once the child has ended, this call
// reaps it, and later calls return -1, so alive stays false.
bool alive(pid_t pid)
{
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

// Sends SIGTERM and polls every 10 ms for up to 5 s, then sends SIGKILL and waits. A nonzero
// waitpid also covers a child that alive() already reaped. Setting pid to -1 makes a second call
// do nothing.
void end(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

std::string PipeWireSession::jackLibraryDir()
{
    return TANDOR_PIPEWIRE_JACK_DIR;
}

// Collects every missing program and the libjack file into one comma-separated list. The session
// is available only when that list is empty.
bool PipeWireSession::available(std::string* missing)
{
    std::string absent;
    for (const char* program : kPrograms)
        if (!onPath(program))
            absent += std::string(absent.empty() ? "" : ", ") + program;
    if (access((jackLibraryDir() + "/libjack.so.0").c_str(), R_OK) != 0)
        absent += std::string(absent.empty() ? "" : ", ") + jackLibraryDir() + "/libjack.so.0";
    if (missing)
        *missing = absent;
    return absent.empty();
}

bool PipeWireSession::processUsesPipeWireJack()
{
    Dl_info info{};
    // dladdr names the shared object that supplies jack_client_open to this process. Both folders
    // are canonicalised, so a libjack reached through a link still counts.
    if (dladdr(reinterpret_cast<void*>(&jack_client_open), &info) == 0 || !info.dli_fname)
        return false;
    return fs::weakly_canonical(info.dli_fname).parent_path() == fs::weakly_canonical(jackLibraryDir());
}

PipeWireSession::PipeWireSession(const Settings& settings_) : settings(settings_)
{
    // mkdtemp fills in the Xs in place. On failure root stays empty, so the destructor removes
    // nothing.
    char pattern[] = "/tmp/tandor-pipewire.XXXXXX";
    if (!mkdtemp(pattern)) {
        failure = "no folder for the session";
        return;
    }
    root = pattern;
    ready = start();
    if (!ready)
        failure += "\n(logs in " + root + ")";
}

PipeWireSession::~PipeWireSession()
{
    stop();
    // Restoring in reverse means a variable set twice ends with the value it had before the first
    // set.
    for (auto it = savedEnvironment.rbegin(); it != savedEnvironment.rend(); ++it) {
        if (it->second.first)
            setenv(it->first.c_str(), it->second.second.c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    // A failed start keeps its folder, with the logs that tell why.
    std::error_code ignored;
    if (ready && !root.empty())
        fs::remove_all(root, ignored);
}

void PipeWireSession::setEnvironment(const char* name, const std::string& value)
{
    const char* old = std::getenv(name);
    // Each entry records whether the variable was set and its old text, so one that was unset
    // before is unset again rather than left empty.
    savedEnvironment.push_back({name, {old != nullptr, old ? old : ""}});
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

bool PipeWireSession::start()
{
    runtimeDir = root + "/run";
    const std::string config = root + "/config";
    fs::create_directories(runtimeDir);
    // The runtime folder is made owner-only (0700), as an XDG runtime folder is meant to be.
    fs::permissions(runtimeDir, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(config + "/pipewire/pipewire.conf.d");
    fs::create_directories(root + "/state");

    // For example, allowed rates {44100, 48000} become "44100 48000 ", which is written as "[
    // 44100 48000 ]".
    std::ostringstream rates;
    for (int rate : settings.allowedRates)
        rates << rate << " ";
    std::ofstream(config + "/pipewire/pipewire.conf.d/10-test.conf")
        << "context.properties = {\n"
        << "    default.clock.rate = " << settings.rate << "\n"
        << "    default.clock.allowed-rates = [ " << rates.str() << "]\n"
        << "    default.clock.quantum = " << settings.quantum << "\n"
        << "}\n"
        << "context.objects = [\n"
        << "    { factory = adapter\n"
        << "      args = {\n"
        << "        factory.name = support.null-audio-sink\n"
        << "        node.name = \"tandor-test-sink\"\n"
        << "        node.description = \"" << settings.sinkDescription << "\"\n"
        << "        media.class = \"Audio/Sink\"\n"
        << "        audio.position = \"FL,FR\"\n"
        << "        object.linger = true\n"
        << "      }\n"
        << "    }\n"
        << "]\n";

    // These are set before any spawn so that every child inherits the session's folders and bus.
    busAddress = "unix:path=" + runtimeDir + "/bus";
    setEnvironment("XDG_RUNTIME_DIR", runtimeDir);
    setEnvironment("PIPEWIRE_RUNTIME_DIR", runtimeDir);
    setEnvironment("XDG_CONFIG_HOME", config);
    setEnvironment("XDG_STATE_HOME", root + "/state");
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // The session's default daemon, whatever the test was started with; a
    // JACK server name would be taken for another PipeWire daemon's.
    setEnvironment("PIPEWIRE_REMOTE", "");
    setEnvironment("JACK_DEFAULT_SERVER", "");

    // Polls every 20 ms until the condition holds, or returns false once `seconds` have passed.
    auto waitFor = [](const std::function<bool()>& condition, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };

    // Without a bus wireplumber ends at once.
    bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress}, "dbus.log");
    // The condition also holds when the child dies, which ends the wait early. The second alive()
    // check tells that case apart from success.
    if (!waitFor([&] { return fs::exists(runtimeDir + "/bus") || !alive(bus); }, 20) || !alive(bus)) {
        failure = "the session bus did not start: " + readFile(root + "/dbus.log");
        return false;
    }
    server = spawn({"pipewire"}, "pipewire.log");
    if (!waitFor([&] { return fs::exists(runtimeDir + "/pipewire-0") || !alive(server); }, 20) || !alive(server)) {
        failure = "pipewire did not start: " + readFile(root + "/pipewire.log");
        return false;
    }
    // Without wireplumber the sink has no ports.
    sessionManager = spawn({"wireplumber"}, "wireplumber.log");
    // Succeeds only when both channels' playback and monitor ports are listed. Matching with the
    // trailing newline keeps a longer port name from passing for one of these.
    const bool portsUp = waitFor([&] {
        if (!alive(sessionManager) || !alive(server))
            return true;
        const std::string ports = portList();
        for (int channel = 0; channel < 2; ++channel)
            if (ports.find(playbackPort(channel) + "\n") == std::string::npos ||
                ports.find(monitorPort(channel) + "\n") == std::string::npos)
                return false;
        return true;
    }, 30);
    if (!alive(sessionManager) || !alive(server)) {
        failure = "wireplumber or pipewire ended: " + readFile(root + "/wireplumber.log") +
                  readFile(root + "/pipewire.log");
        return false;
    }
    if (!portsUp) {
        failure = "the sink's JACK ports did not appear within 30 s; JACK sees:\n" + portList();
        return false;
    }
    return true;
}

void PipeWireSession::stop()
{
    // Ends the children in the reverse of their start order, so the bus goes last.
    end(sessionManager);
    end(server);
    end(bus);
}

pid_t PipeWireSession::spawn(const std::vector<std::string>& argv, const std::string& logName)
{
    const std::string logPath = root + "/" + logName;
    // The parent's pid is taken before fork. If the parent has already died by the time prctl
    // runs, getppid differs and the child exits instead of outliving the test.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The session ends with the test, also when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // Standard output and error both go to the program's log, which start() quotes on failure.
        const int log = open(logPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
            close(log);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execvp searches PATH. Exit code 127 marks a program that could not be run.
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

std::map<std::string, std::string> PipeWireSession::environment() const
{
    std::string libraryPath = jackLibraryDir();
    // Prepends the JACK folder unless the old value equals it or already starts with it. For
    // example, "/a" becomes "<jackdir>:/a", while "<jackdir>:/a" is kept as it is.
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old && *old && libraryPath != old &&
                                                          std::string(old).rfind(libraryPath + ":", 0) != 0)
        libraryPath += std::string(":") + old;
    return {{"LD_LIBRARY_PATH", libraryPath},
            {"XDG_RUNTIME_DIR", runtimeDir},
            {"PIPEWIRE_RUNTIME_DIR", runtimeDir},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress}};
}

std::string PipeWireSession::playbackPort(int channel) const
{
    return settings.sinkDescription + ":playback_" + kChannelNames[channel];
}

std::string PipeWireSession::monitorPort(int channel) const
{
    return settings.sinkDescription + ":monitor_" + kChannelNames[channel];
}

bool PipeWireSession::forceRate(int rate)
{
    int status = -1;
    // timeout bounds the call to 10 s, and any nonzero or abnormal exit counts as failure.
    output("timeout 10 pw-metadata -n settings 0 clock.force-rate " + std::to_string(rate) + " >/dev/null 2>&1",
           &status);
    return status == 0;
}

std::string PipeWireSession::portList() const
{
    // The -c flag also lists each port's connections. Errors are dropped, so a session that cannot
    // be reached yields empty text.
    return output("timeout 10 pw-jack jack_lsp -c 2>/dev/null");
}
