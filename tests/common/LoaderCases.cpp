#include "common/LoaderCases.h"

#include "common/OtherUser.h"
#include "common/TestPlugins.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace testplugins {

namespace {

// The user's plug-in `name` in `plugins`, made from the test drummer
// `source` ("TestDrummerRunpath.vst", "TestDrummerRpath.vst") with its search
// path reading `searchPath`.
std::string placePlugin(const std::string& plugins, const char* source, const std::string& name,
                        const std::string& searchPath) {
    const std::string executable = plugins + "/" + name + ".vst/Contents/x86_64-linux/" + name + ".so";
    EXPECT_TRUE(placeWithSearchPath(source, executable, searchPath)) << name;
    return executable;
}

// `name` in the folder `sub` beside `executable` (the user's own, 0755,
// made when missing): where "$ORIGIN/`sub`" leads.
std::string besides(const std::string& executable, const std::string& name, const std::string& sub = "lib") {
    const fs::path folder = fs::path(executable).parent_path() / sub;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    return (folder / name).string();
}

void copyLibrary(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    EXPECT_TRUE(fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) << target << " " << ec.message();
}

void rewrite(const std::string& library, const std::string& target, const std::string& searchPath) {
    EXPECT_TRUE(placeLibraryWithSearchPath(testLibrary(library), target, searchPath)) << target;
}

// The user's plug-in `name` made from the test drummer `source`
// ("TestDrummerNeeded.vst", "TestDrummerAuxiliary.vst",
// "TestDrummerFilter.vst") with its search path reading `searchPath` and the
// library it names that way `mappedName`; the payload it needs in its
// "lib", so that it would load whole if it were let through.
std::string placeNamed(const std::string& plugins, const char* source, const std::string& name,
                       const std::string& searchPath, const std::string& mappedName) {
    const std::string executable = plugins + "/" + name + ".vst/Contents/x86_64-linux/" + name + ".so";
    EXPECT_TRUE(placeWithName(source, executable, searchPath, mappedName)) << name;
    copyLibrary(payloadLibrary(), besides(executable, "libtdpayload.so"));
    return executable;
}

// A copy of `source` at `target` that the band's group may write to.
std::string groupWritableCopy(const std::string& source, const std::string& target) {
    copyLibrary(source, target);
    if (geteuid() == 0) {
        EXPECT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), kBandGroup), 0);
    }
    EXPECT_EQ(::chmod(target.c_str(), 0775), 0);
    return target;
}

// Another user makes `folder` (and the folders on its way that are
// missing) and puts the test library `library` there as `name`.
std::string placeAsOtherUser(const std::string& folder, const std::string& library, const std::string& name,
                             std::vector<gid_t> groups = {}) {
    ActingAs stranger(kOtherUser, std::move(groups));
    std::error_code ec;
    fs::create_directories(folder, ec);
    copyLibrary(library == "libtdpayload.so" ? payloadLibrary() : testLibrary(library), folder + "/" + name);
    return folder + "/" + name;
}

void makeFolder(const std::string& folder, mode_t mode) {
    fs::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

}  // namespace

std::vector<LoaderCase> placeLoaderCases(const std::string& plugins, const std::string& scratch) {
    // A folder everybody may write to, as /tmp, and one without the sticky bit.
    const std::string everybodys = scratch + "/tmp";
    makeFolder(everybodys, 01777);
    const std::string open = scratch + "/open";
    makeFolder(open, 0777);
    std::vector<LoaderCase> cases;

    // "$ORIGIN/lib", a folder the band shares (as a tarball unpacked by root
    // can leave it), with RUNPATH and with RPATH: another user drops the
    // library there.
    for (const char* source : {"TestDrummerRunpath.vst", "TestDrummerRpath.vst"}) {
        const std::string name = "Band" + fs::path(source).stem().string().substr(11);
        const std::string executable = placePlugin(plugins, source, name, "$ORIGIN/lib");
        const std::string lib = fs::path(executable).parent_path().string() + "/lib";
        EXPECT_TRUE(makeBandFolder(lib)) << lib;
        cases.push_back({name, executable, true, placeAsOtherUser(lib, "libtdpayload.so", "libtdpayload.so",
                                                                 {kBandGroup})});
    }
    // A build folder left in the search path, below everybody's folder: it
    // does not exist yet, and anybody may make it.
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "BuildPath", everybodys + "/build/lib");
        cases.push_back({"BuildPath", executable, true, executable});
    }
    // The plug-in's own search path passes ("$ORIGIN/lib", a folder of the
    // user's); a library there brings in one another user can choose or
    // change. Its RUNPATH names a build folder below everybody's folder,
    // which another user makes, with the library it needs in it:
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "ChainRunpath", "$ORIGIN/lib");
        rewrite("chain-runpath/libtdpayload.so", besides(executable, "libtdpayload.so"), everybodys + "/chain/lib");
        cases.push_back({"ChainRunpath", executable, true,
                         placeAsOtherUser(everybodys + "/chain/lib", "chain/libtdend.so", "libtdleaf.so"), "", true});
    }
    // A bundled library the band's group may write to:
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "GroupWritable", "$ORIGIN/lib");
        const std::string library = besides(executable, "libtdpayload.so");
        cases.push_back({"GroupWritable", executable, true, groupWritableCopy(payloadLibrary(), library)});
    }
    // Found only through the plug-in's RPATH, which the loader passes on to
    // a library without a search path of its own: a second bundled library
    // whose RUNPATH names a build folder another user makes.
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRpath.vst", "RpathChain", "$ORIGIN/lib");
        copyLibrary(testLibrary("chain-bare/libtdpayload.so"), besides(executable, "libtdpayload.so"));
        rewrite("leaf-runpath/libtdleaf.so", besides(executable, "libtdleaf.so"), everybodys + "/leaf/lib");
        cases.push_back({"RpathChain", executable, true,
                         placeAsOtherUser(everybodys + "/leaf/lib", "chain/libtdend.so", "libtdend.so"), "", true});
    }
    // The RPATH passed through a library of the system's: the bundled
    // library needs Debian's libXaw.so.7, which needs libXpm.so.4; the
    // loader takes that from the plug-in's "$ORIGIN/lib", where the user's
    // copy has a RUNPATH into a build folder another user makes.
    const auto placeSystemChain = [&](const std::string& name, const std::string& standInPath) {
        const std::string executable = placePlugin(plugins, "TestDrummerRpath.vst", name, "$ORIGIN/lib");
        copyLibrary(testLibrary("system-chain/libtdpayload.so"), besides(executable, "libtdpayload.so"));
        rewrite("stand-in/libXpm.so.4", besides(executable, "libXpm.so.4"), standInPath);
        return executable;
    };
    cases.push_back({"SystemChain", placeSystemChain("SystemChain", everybodys + "/xpm/lib"), true,
                     placeAsOtherUser(everybodys + "/xpm/lib", "chain/libtdend.so", "libtdend.so"), "", true});
    // Subfolders the loader tries before each search folder: "lib/tls" and
    // "lib/glibc-hwcaps/x86-64-v2" (tried on every processor of the last
    // fifteen years) left open to everybody, and "lib/x86_64" a link into a
    // folder anybody may write to. The user's own library waits in "lib"
    // itself.
    const std::pair<const char*, const char*> subfolders[] = {{"OpenTls", "tls"},
                                                              {"OpenHwcaps", "glibc-hwcaps/x86-64-v2"}};
    for (const auto& [name, subfolder] : subfolders) {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", name, "$ORIGIN/lib");
        copyLibrary(payloadLibrary(), besides(executable, "libtdpayload.so"));
        const std::string opened = fs::path(executable).parent_path().string() + "/lib/" + subfolder;
        makeFolder(opened, 0777);
        cases.push_back({name, executable, true, placeAsOtherUser(opened, "libtdpayload.so", "libtdpayload.so")});
    }
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "LinkedX86", "$ORIGIN/lib");
        copyLibrary(payloadLibrary(), besides(executable, "libtdpayload.so"));
        const std::string theirs = open + "/LinkedX86";
        EXPECT_NO_THROW(fs::create_directory_symlink(theirs, fs::path(executable).parent_path() / "lib/x86_64"));
        cases.push_back(
            {"LinkedX86", executable, true, placeAsOtherUser(theirs, "libtdpayload.so", "libtdpayload.so")});
    }
    // A bundled library that is a link to nothing yet, in a folder another
    // user owns: they choose what it will be.
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "Dangling", "$ORIGIN/lib");
        const std::string theirs = scratch + "/theirs";
        if (geteuid() == 0) {
            makeFolder(theirs, 0755);
            EXPECT_EQ(::chown(theirs.c_str(), kOtherUser, static_cast<gid_t>(kOtherUser)), 0);
        } else {
            EXPECT_TRUE(makeBandFolder(theirs));
        }
        const std::string target = theirs + "/libtdpayload.so";
        EXPECT_NO_THROW(fs::create_symlink(target, besides(executable, "libtdpayload.so")));
        cases.push_back({"Dangling", executable, true, target});
    }
    // A bundled library's own "$ORIGIN" is its own folder, not the
    // plug-in's: "$ORIGIN/deps" of the library in "lib" is "lib/deps", open
    // to everybody, while the plug-in's "deps" is the user's.
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "OwnOrigin", "$ORIGIN/lib");
        rewrite("chain-runpath/libtdpayload.so", besides(executable, "libtdpayload.so"), "$ORIGIN/deps");
        copyLibrary(testLibrary("chain/libtdend.so"), besides(executable, "libtdleaf.so", "deps"));
        const std::string deps = fs::path(executable).parent_path().string() + "/lib/deps";
        makeFolder(deps, 0777);
        cases.push_back({"OwnOrigin", executable, true, placeAsOtherUser(deps, "chain/libtdend.so", "libtdleaf.so")});
    }
    // Names the loader fills in before it looks. "$PLATFORM" is the
    // loader's own choice: the bundle ships a library for each value it may
    // take, each with a RUNPATH left from its build that names a folder
    // anybody may write to, where another user put what it needs.
    {
        const std::string executable =
            placeNamed(plugins, "TestDrummerNeeded.vst", "Platform", "$ORIGIN/lib", "libtdplat-$PLATFORM.so");
        for (const char* platform : {"x86_64", "haswell", "xeon_phi"})
            rewrite("chain-runpath/libtdpayload.so", besides(executable, std::string("libtdplat-") + platform + ".so"),
                    open + "/platform");
        cases.push_back(
            {"Platform", executable, true, placeAsOtherUser(open + "/platform", "chain/libtdend.so", "libtdleaf.so")});
    }
    // "$LIB" makes "tddsp$LIB.so" the relative path
    // "tddsplib/x86_64-linux-gnu.so", opened from wherever the program runs;
    // so is an auxiliary library named by a relative path. There another
    // user put a library of that name.
    const std::string working = everybodys + "/working";
    {
        const std::string executable =
            placeNamed(plugins, "TestDrummerNeeded.vst", "LibName", "$ORIGIN/lib", "tddsp$LIB.so");
        cases.push_back({"LibName", executable, true,
                         placeAsOtherUser(working + "/tddsplib", "chain/libtdend.so", "x86_64-linux-gnu.so"), working});
    }
    {
        const std::string executable =
            placeNamed(plugins, "TestDrummerAuxiliary.vst", "AuxRelative", "$ORIGIN/lib", "tdaux/libtdaux.so");
        cases.push_back({"AuxRelative", executable, true,
                         placeAsOtherUser(working + "/tdaux", "chain/libtdend.so", "libtdaux.so"), working});
    }
    // "${ORIGIN}-x.so" is the file beside the plug-in's own folder: one the
    // band's group may write to.
    {
        const std::string executable =
            placeNamed(plugins, "TestDrummerNeeded.vst", "OriginName", "$ORIGIN/lib", "${ORIGIN}-x.so");
        cases.push_back({"OriginName", executable, true,
                         groupWritableCopy(testLibrary("chain/libtdend.so"),
                                           fs::path(executable).parent_path().string() + "-x.so")});
    }
    // An auxiliary or filter library is mapped as a needed one is: by a
    // path into a folder anybody may write to; and by its name, found in
    // the plug-in's own "lib", whose RUNPATH names a folder another user
    // made where anybody may write.
    {
        const std::string executable = placeNamed(plugins, "TestDrummerAuxiliary.vst", "AuxPath", "$ORIGIN/lib",
                                                  open + "/auxiliary/libtdaux.so");
        cases.push_back({"AuxPath", executable, true,
                         placeAsOtherUser(open + "/auxiliary", "chain/libtdend.so", "libtdaux.so")});
    }
    {
        const std::string executable =
            placeNamed(plugins, "TestDrummerAuxiliary.vst", "AuxName", "$ORIGIN/lib", "libtdaux.so");
        rewrite("chain-runpath/libtdpayload.so", besides(executable, "libtdaux.so"), open + "/auxchain");
        cases.push_back(
            {"AuxName", executable, true, placeAsOtherUser(open + "/auxchain", "chain/libtdend.so", "libtdleaf.so")});
    }
    {
        const std::string executable = placeNamed(plugins, "TestDrummerFilter.vst", "FilterPath", "$ORIGIN/lib",
                                                  open + "/filter/libtdfilter.so");
        cases.push_back({"FilterPath", executable, true,
                         placeAsOtherUser(open + "/filter", "chain/libtdend.so", "libtdfilter.so")});
    }
    // A missing auxiliary library is passed over, but where it would be is
    // judged: a folder anybody may make below everybody's folder.
    {
        const std::string executable = placeNamed(plugins, "TestDrummerAuxiliary.vst", "AuxMissingPlace", "$ORIGIN/lib",
                                                  everybodys + "/auxiliary/libtdaux.so");
        cases.push_back({"AuxMissingPlace", executable, true, executable});
    }

    // The user's own: two bundled libraries that need each other, the
    // first with "$ORIGIN" as its RUNPATH; and the chain through the
    // system's library with the stand-in's RUNPATH a folder of the user's.
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "Circle", "$ORIGIN/lib");
        rewrite("chain-runpath/libtdpayload.so", besides(executable, "libtdpayload.so"), "$ORIGIN");
        const std::string leaf = besides(executable, "libtdleaf.so");
        copyLibrary(testLibrary("leaf-back/libtdleaf.so"), leaf);
        cases.push_back({"Circle", executable, false, leaf});
    }
    {
        const std::string executable = placeSystemChain("SystemChainOwn", "$ORIGIN/own");
        const std::string end = besides(executable, "libtdend.so", "lib/own");
        copyLibrary(testLibrary("chain/libtdend.so"), end);
        cases.push_back({"SystemChainOwn", executable, false, end});
    }
    // A bundled library by the link its needed name is, to the file of its
    // version beside it; and an auxiliary library found nowhere, in folders
    // of the user's own (the plug-in loads without it).
    {
        const std::string executable = placePlugin(plugins, "TestDrummerRunpath.vst", "OwnLink", "$ORIGIN/lib");
        const std::string versioned = besides(executable, "libtdpayload.so.1.2.3");
        copyLibrary(payloadLibrary(), versioned);
        EXPECT_NO_THROW(fs::create_symlink("libtdpayload.so.1.2.3", besides(executable, "libtdpayload.so")));
        cases.push_back({"OwnLink", executable, false, versioned});
    }
    {
        const std::string executable =
            placeNamed(plugins, "TestDrummerAuxiliary.vst", "AuxMissing", "$ORIGIN/lib", "libtdmissing.so");
        cases.push_back({"AuxMissing", executable, false, besides(executable, "libtdpayload.so")});
    }
    return cases;
}

std::string whyOtherUsersCasesAreLeftOut() {
    return geteuid() == 0 ? std::string() : "another user's files can only be made as root";
}

InWorkingFolder::InWorkingFolder(const std::string& folder) {
    if (folder.empty())
        return;
    std::error_code ec;
    before_ = fs::current_path(ec).string();
    fs::current_path(folder, ec);
    EXPECT_FALSE(ec) << folder << " " << ec.message();
}

InWorkingFolder::~InWorkingFolder() {
    if (before_.empty())
        return;
    std::error_code ec;
    fs::current_path(before_, ec);
    EXPECT_FALSE(ec) << before_ << " " << ec.message();
}

}  // namespace testplugins
