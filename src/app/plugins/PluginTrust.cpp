/*
 * Decides whether a plug-in bundle's code may be loaded. setFolders keeps each folder both as
 * written and as resolved. judge compares the opened bundle's resolved executable, then its spelt
 * path, against them, and walks the libraries only for files in a folder that nobody else can
 * change; a cache keyed by file identity spares repeat walks between keepJudgements and
 * forgetJudgements. untrusted lists what a project would load from elsewhere, and beginOpen and
 * endOpen bracket the approvals that mayLoad consults.
 */
#include "app/plugins/PluginTrust.h"

#include "platform/Bundle.h"
#include "platform/FileNameCase.h"
#include "platform/LibrarySearch.h"
#include "platform/SafePath.h"

#include <memory>

namespace {

// "a//b/" -> "a/b": the same path to the kernel, one spelling to compare.
std::string tidySlashes(const std::string& path) {
    std::string tidy;
    for (char c : path)
        if (c != '/' || tidy.empty() || tidy.back() != '/')
            tidy += c;
    // The root "/" keeps its single slash, because trailing slashes are removed only while more
    // than one character remains.
    while (tidy.size() > 1 && tidy.back() == '/')
        tidy.pop_back();
    return tidy;
}

// True only for a strict descendant: "/opt/vst" covers "/opt/vst/x" but neither "/opt/vst" itself
// nor "/opt/vstx", because the character after the prefix must be a slash.
bool below(const std::string& path, const std::string& folder) {
    if (folder.empty())
        return false;
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

std::vector<std::string> MovedBundleCandidates(const std::string& path, const std::vector<std::string>& folders) {
    std::vector<std::string> candidates;
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
        return candidates;
    // For example, "/old/Kit.dll" gives slash 4 and dot 8, which keeps "Kit." and appends "vst" to
    // make "Kit.vst"; a dot before the last separator, as in "/a.b/kit", gives no candidates.
    const std::string wanted = path.substr(slash + 1, dot - slash) + "vst";
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        if (const auto found = FindNameIgnoringCase(folder, wanted))
            candidates.push_back(folder + "/" + *found);
    }
    return candidates;
}

void PluginTrust::setFolders(const std::vector<std::string>& folders) {
    folders_.clear();
    folderPaths_.clear();
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        folderPaths_.push_back(folder);
        const std::optional<ResolvedPath> resolved = ResolvePath(folder);
        folders_.push_back({tidySlashes(folder), resolved ? resolved->path : std::string()});
    }
}

void PluginTrust::rememberPicked(const std::string& path) {
    // Only bundles with an executable are remembered, and by the resolved executable path, so a
    // later load through another spelling still matches.
    if (std::unique_ptr<Bundle> opened = Bundle::open(path); opened && opened->hasExecutable())
        picked_.insert(opened->executablePath());
}

PluginTrust::Verdict PluginTrust::judgeLibraries(const Bundle& opened) const {
    const ElfFileFacts& facts = *opened.executableFacts();
    // The key holds device, inode and change time, so a file that was replaced or changed at the
    // same path misses the cache and is walked again.
    const JudgementKey key{opened.executablePath(), facts.device, facts.inode, facts.changeSeconds,
                           facts.changeNanoseconds};
    auto kept = judgements_.find(key);
    LibraryVerdict verdict;
    if (kept != judgements_.end()) {
        verdict = kept->second;
    } else {
        verdict = JudgeLibraries(opened.executablePath(), facts);
        // Outside a keep bracket the verdict is worked out on each call and not stored.
        if (keeping_ > 0)
            judgements_.emplace(key, verdict);
    }
    switch (verdict) {
    case LibraryVerdict::OwnOnly:
        return Verdict::Trusted;
    case LibraryVerdict::OthersCanChoose:
        return Verdict::OthersCanChange;
    case LibraryVerdict::NotJudgedInTime:
        break;
    }
    return Verdict::NotJudgedInTime;
}

PluginTrust::Judgement PluginTrust::judge(const Bundle& opened) const {
    if (!opened.hasExecutable())
        return {Verdict::Outside};
    const std::string& executable = opened.executablePath();
    // A pick is taken as it is, with whatever its own search path names.
    if (picked_.count(executable) && !opened.othersCanChangeExecutable())
        return {Verdict::Trusted};
    // A resolved executable below a resolved folder is decided first and never sets asNamed.
    for (const Folder& folder : folders_)
        if (below(executable, folder.resolved))
            return {opened.othersCanChangeExecutable() ? Verdict::OthersCanChange : judgeLibraries(opened)};
    // A path with "." or ".." is not judged by its spelling, so it counts as outside once the
    // resolved check has failed.
    if (HasDotComponent(opened.path()))
        return {Verdict::Outside};
    const std::string spelt = tidySlashes(opened.path());
    // Here the match holds only by spelling, so the way through links is checked too and asNamed
    // is set.
    for (const Folder& folder : folders_)
        if (below(spelt, folder.asSet) || below(spelt, folder.resolved))
            return {opened.othersCanChangeExecutable() || opened.othersCanChangeWay() ? Verdict::OthersCanChange
                                                                                      : judgeLibraries(opened),
                    true};
    return {Verdict::Outside};
}

bool PluginTrust::isTrusted(const Bundle& opened) const { return judge(opened).verdict == Verdict::Trusted; }

std::vector<UntrustedPlugin> PluginTrust::untrusted(const std::vector<std::string>& projectPaths,
                                                    const std::vector<std::string>& companionCandidates) const {
    std::vector<UntrustedPlugin> result;
    std::set<std::string> seen;
    // Each resolved executable is recorded once, so two project paths that lead to one file give a
    // single entry, placed where it first appeared.
    auto note = [&](const Bundle& opened, const Judgement& judgement) {
        if (!seen.insert(opened.executablePath()).second)
            return;
        UntrustedPlugin plugin;
        plugin.executable = opened.executablePath();
        plugin.why = judgement.verdict == Verdict::OthersCanChange   ? UntrustedPlugin::Why::OthersCanChange
                     : judgement.verdict == Verdict::NotJudgedInTime ? UntrustedPlugin::Why::NotJudgedInTime
                                                                     : UntrustedPlugin::Why::Outside;
        if (judgement.asNamed)
            plugin.named = tidySlashes(opened.path());
        result.push_back(plugin);
    };
    // Candidates tried in order until one loads: those before the first
    // trusted one may be reached.
    auto noteUpToTrusted = [&](const std::vector<std::string>& candidates) {
        for (const std::string& candidate : candidates) {
            std::unique_ptr<Bundle> found = Bundle::open(candidate);
            if (!found || !found->hasExecutable())
                continue;
            const Judgement judgement = judge(*found);
            if (judgement.verdict == Verdict::Trusted)
                break;
            note(*found, judgement);
        }
    };
    // A project path whose bundle opens with an executable is judged as it is; otherwise the
    // loader's search by name is followed.
    for (const std::string& path : projectPaths) {
        std::unique_ptr<Bundle> opened = Bundle::open(path);
        if (opened && opened->hasExecutable()) {
            if (const Judgement judgement = judge(*opened); judgement.verdict != Verdict::Trusted)
                note(*opened, judgement);
            continue;
        }
        noteUpToTrusted(MovedBundleCandidates(path, folderPaths_));
    }
    noteUpToTrusted(companionCandidates);
    return result;
}

void PluginTrust::beginOpen(const std::vector<std::string>& approved) {
    opening_ = true;
    approved_ = std::set<std::string>(approved.begin(), approved.end());
}

void PluginTrust::endOpen() {
    opening_ = false;
    approved_.clear();
}

void PluginTrust::keepJudgements() { ++keeping_; }

void PluginTrust::forgetJudgements() {
    // Only the outermost forgetJudgements empties the cache, and a call with nothing kept does
    // nothing.
    if (keeping_ > 0 && --keeping_ == 0)
        judgements_.clear();
}

bool PluginTrust::mayLoad(const Bundle& opened) const {
    if (!opened.hasExecutable() || isTrusted(opened))
        return true;
    // During an open only the approved set counts and picks do not; outside an open, a picked
    // executable loads even when it is judged untrusted.
    const std::set<std::string>& allowed = opening_ ? approved_ : picked_;
    return allowed.count(opened.executablePath()) > 0;
}
