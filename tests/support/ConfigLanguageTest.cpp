/*
 * Tests drive the config language through RawConfigFile and a ConfigFileReader subclass that
 * records each line it is handed. They cover tokenising, SET variables and $ substitution,
 * IF/ELSE/FI, TEMPLATE/USE, nested brace blocks, GrabText, error reporting, and how long lines are
 * bounded. A fixture routes logging to a temporary folder so tests can search the error log
 * (errlog.doc) and trace log (logfile.doc) for exact messages. The last test covers how ConfigFile
 * resolves a relative name: inside a container or folder file system, then the TANDOR_RESOURCES
 * folder, then the configured source folder.
 */
#include "support/config/ConfigFile.h"
#include "support/config/ConfigFileReader.h"
#include "support/config/ConfigToken.h"
#include "support/log/Log.h"
#include "support/config/RawConfigFile.h"
#include "ContainerBuilder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Records every line handed to HandleKey as its tokens joined by '|';
// a line ending in "{" reads the nested block between "<" and ">".
class RecordingReader : public ConfigFileReader {
public:
    // Joins all tokens of the current line with '|' until NextToken gives an empty token. A GRAB
    // line records the grabbed text instead of the line. A STOP line returns false, which ends the
    // reading. A line ending in a brace reads the nested block between "<" and ">" markers.
    bool HandleKey(RawConfigFile& file) override {
        std::string line;
        // The first token is kept so the keyword checks below still see it after the loop has used
        // up the line.
        const char* first = file.NextToken();
        for (const char* token = first; *token != '\0'; token = file.NextToken())
            line += (line.empty() ? "" : "|") + std::string(token);
        if (std::string(first) == "GRAB") {
            std::string text;
            seen.push_back(file.GrabText(&text) ? "grabbed:" + text : "grab failed");
            return true;
        }
        seen.push_back(line);
        if (std::string(first) == "STOP")
            return false;
        if (file.EndsWithBrace()) {
            seen.push_back("<");
            bool ok = ReadBlock(file);
            seen.push_back(">");
            return ok;
        }
        return true;
    }
    // Counts closing braces so a test can check how many blocks were ended.
    bool EndBlock(RawConfigFile&) override {
        ++blocksEnded;
        return true;
    }

    Lines seen;
    int blocksEnded = 0;
};

class ConfigLanguageTest : public ::testing::Test {
protected:
    // Logging goes to a per-test folder. TearDown closes the log file before clearing the folder,
    // the reverse of this order.
    void SetUp() override {
        SetLogFolder(logs_.path().c_str());
        OpenLogFile();
    }
    void TearDown() override {
        CloseLogFile();
        SetLogFolder(nullptr);
    }

    // Reads `text` from a file as one top-level block.
    Lines Read(const std::string& text, bool* result = nullptr) {
        // Every Read writes the same test.cfg, so error messages name that path.
        std::string path = folder_ / "test.cfg";
        WriteTextFile(path, text);
        RawConfigFile file;
        EXPECT_TRUE(file.Open(path.c_str()));
        RecordingReader reader;
        bool ok = reader.ReadBlock(file);
        if (result != nullptr)
            *result = ok;
        return reader.seen;
    }
    // Reads from an in-memory stream; the given name is only what messages call the source.
    Lines ReadStream(const std::string& text) {
        std::istringstream input(text);
        RawConfigFile file;
        EXPECT_TRUE(file.OpenStream(&input, "stream.cfg"));
        RecordingReader reader;
        EXPECT_TRUE(reader.ReadBlock(file));
        return reader.seen;
    }
    std::string ErrorLog() { return ReadTextFile(logs_ / "errlog.doc"); }
    std::string TraceLog() { return ReadTextFile(logs_ / "logfile.doc"); }

    TempFolder folder_;
    TempFolder logs_;
};

// Blanks and tabs separate tokens. A quote inside a word stays part of it, as in x"y. A quote at a
// token's start opens text that keeps its blanks; here it runs to the line end, and the CR/LF is
// dropped. The expectation shows the two non-ASCII bytes around "quoted" coming back as plain
// quote characters.
TEST(ConfigTokenTest, SplitsOnBlanksAndKeepsQuotedTextTogether) {
    char line[] = "  CMD\t\"two words\" x\"y \"open \x94quoted\x94 end\r\n";
    char* cursor = line;
    Lines tokens;
    for (char* token = NextConfigToken(cursor); *token != '\0'; token = NextConfigToken(cursor))
        tokens.push_back(token);
    EXPECT_EQ(tokens, (Lines{"CMD", "two words", "x\"y", "open \"quoted\" end"}));
}

// $Y is unset, so its token vanishes. A quoted value with a blank replaces $X as a single token.
TEST_F(ConfigLanguageTest, VariablesReplaceDollarTokens) {
    EXPECT_EQ(Read("SET X 5\nCMD $X\nCMD $Y\nSET X \"a b\"\nCMD $X tail\n"),
              (Lines{"CMD|5", "CMD", "CMD|a b|tail"}));
    // A variable set to its own value keeps it.
    EXPECT_EQ(Read("SET X abc\nSET X $X\nSET X $X\nCMD $X\nSET\nSET E\nCMD $E.\n"),
              (Lines{"CMD|abc", "SET", "CMD"}));
}

TEST_F(ConfigLanguageTest, ConditionsRunOnlyTheChosenBranch) {
    // IF 0 runs the ELSE branch and IF 2 runs the first. A true IF nested inside a false one is
    // skipped along with its parent.
    EXPECT_EQ(Read("IF 0\nA\nELSE\nB\nFI\nC\n"), (Lines{"B", "C"}));
    EXPECT_EQ(Read("IF 2\nA\nELSE\nB\nFI\n"), (Lines{"A"}));
    EXPECT_EQ(Read("IF 0\nIF 1\nA\nELSE\nB\nFI\nC\nELSE\nD\nFI\n"), (Lines{"D"}));
    EXPECT_EQ(Read("IF 123456\nA\nELSE\nB\nFI\nE\n"), (Lines{"E"}));
    EXPECT_EQ(Read("IF x\nA\nFIX\nB\n"), (Lines{"B"}));
    // A closing brace inside a false branch does not end the block.
    RecordingReader reader;
    std::string path = folder_ / "brace.cfg";
    WriteTextFile(path, "IF 0\n}\nFI\nA\n}\nB\n");
    RawConfigFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_TRUE(reader.ReadBlock(file));
    EXPECT_EQ(reader.seen, (Lines{"A"}));
    EXPECT_EQ(reader.blocksEnded, 1);
}

TEST_F(ConfigLanguageTest, TemplatesPlayTheirLinesWithArguments) {
    // Substituted lines are split again; "$" tokens left over name variables.
    EXPECT_EQ(Read("TEMPLATE T\n  CMD $1 $2 x$3\n# comment\nOTHER a$2$ $$\nEND\nUSE T x y\nAFTER\nUSE T \"p q\"\n"),
              (Lines{"CMD|x|y|x$3", "OTHER|ay$", "AFTER", "CMD|p|q|x$3", "OTHER|a$2$"}));
    // A second definition adds to the template.
    EXPECT_EQ(Read("TEMPLATE T\nA $1\nEND\nTEMPLATE T\nB $1\nEND\nUSE T 1\n"), (Lines{"A|1", "B|1"}));
    // Templates can use other templates.
    EXPECT_EQ(Read("TEMPLATE In\nI $1\nEND\nTEMPLATE Out\nUSE In $1\nO\nEND\nUSE Out z\n"), (Lines{"I|z", "O"}));
    // Without any template, USE is an ordinary line.
    EXPECT_EQ(Read("USE T x\n"), (Lines{"USE|T|x"}));
}

TEST_F(ConfigLanguageTest, UseSkipsEmptyArgumentsAndKeepsTheRest) {
    // A variable set to nothing gives an empty token; the arguments after it
    // still count, numbered without it.
    EXPECT_EQ(Read("SET E\nTEMPLATE T\nCMD $1 $2 $3\nEND\nUSE T a $E b $E c\n"), (Lines{"CMD|a|b|c"}));
    // $E drops out, so x becomes $1. The standalone $2 has no argument, so it is then looked up as
    // a variable and vanishes, unlike the x$3 case inside a word.
    EXPECT_EQ(Read("SET E\nTEMPLATE T\nCMD $1 $2\nEND\nUSE T $E x\n"), (Lines{"CMD|x"}));
}

// Each case must make ReadBlock return false and log the file's path prefix and the given message.
// The recursion errors carry no line number before ':', while the others report the line they were
// found on.
TEST_F(ConfigLanguageTest, TemplateErrorsStopTheReading) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"TEMPLATE T\nUSE T\nEND\nUSE T\n", ":Attempted recursive use of: 'T'\n\n"},
        {"TEMPLATE T\nTEMPLATE T\nEND\nUSE T\n", ":Attempted recursive definition of: 'T'\n\n"},
        {"TEMPLATE A\nEND\nUSE B\n", "line 3 :No such template: 'B'\n\n"},
        {"TEMPLATE A B\n", "line 1 :Illegal syntax for template: 'A'\n\n"},
        {"TEMPLATE\n", "line 1 :Illegal syntax for template: ''\n\n"},
    };
    for (const Case& c : cases) {
        bool ok = true;
        Read(c.text, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(ErrorLog().find("Error in configfile '" + (folder_ / "test.cfg") + "' " ), std::string::npos);
        EXPECT_NE(ErrorLog().find(c.message), std::string::npos) << c.text << "\n" << ErrorLog();
    }
}

TEST_F(ConfigLanguageTest, BlocksNestAndReportExtrasAfterTheBrace) {
    // Each nested block is recorded between "<" and ">" in reading order, and the reading goes on
    // after the outer block closes.
    EXPECT_EQ(Read("OUTER {\n  INNER a\n  DEEP {\n    X\n  }\n}\nNEXT\n"),
              (Lines{"OUTER|{", "<", "INNER|a", "DEEP|{", "<", "X", ">", ">", "NEXT"}));
    // Words after "{" are logged as extras, but the block is still read. Here the file ends before
    // any "}", and the block closes at end of input.
    EXPECT_EQ(Read("A { x y\nB\n"), (Lines{"A|{", "<", "B", ">"}));
    EXPECT_NE(ErrorLog().find(" line 1 :Extras found after '{' : x\n\n"), std::string::npos);
    // Only a handler's refusal ends the reading with false.
    bool ok = true;
    EXPECT_EQ(Read("A\nSTOP\nB\n", &ok), (Lines{"A", "STOP"}));
    EXPECT_FALSE(ok);
}

// Reads a nested block for a line ending in "{", then looks at the tokens.
class TokensAfterBlockReader : public ConfigFileReader {
public:
    // After reading the nested block it rewinds and looks at the line's tokens again. The test
    // expects them empty, because the inner reading has replaced the line's tokens.
    bool HandleKey(RawConfigFile& file) override {
        if (!file.EndsWithBrace())
            return true;
        bool ok = ReadBlock(file);
        file.RewindTokens();
        after = file.NextToken();
        braceAfter = file.EndsWithBrace();
        return ok;
    }
    // These start with the opposite of the expected results, so the test can tell that HandleKey
    // overwrote them.
    std::string after = "unset";
    bool braceAfter = true;
};

TEST_F(ConfigLanguageTest, TokensDoNotOutliveTheBlockThatReadThem) {
    std::string path = folder_ / "nested.cfg";
    WriteTextFile(path, "OUTER {\nINNER {\n    DEEP a b\n}\n}\n");
    RawConfigFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    TokensAfterBlockReader reader;
    EXPECT_TRUE(reader.ReadBlock(file));
    EXPECT_EQ(reader.after, "");
    EXPECT_FALSE(reader.braceAfter);
}

TEST_F(ConfigLanguageTest, BraceGluedToTheLastWordSplitsOnlyWithoutALineEnd) {
    // From the stream, a brace glued to the last word is split off and opens a block. From the
    // file, the same line keeps "name{" as one word, so no block opens and X is an ordinary line.
    EXPECT_EQ(ReadStream("KIT name{\nX\n}\nY"), (Lines{"KIT|name|{", "<", "X", ">", "Y"}));
    EXPECT_EQ(Read("KIT name{\nX\n"), (Lines{"KIT|name{", "X"}));
    // Empty lines from a stream do not end the input.
    EXPECT_EQ(ReadStream("A\n\n\nB\n"), (Lines{"A", "B"}));
}

TEST_F(ConfigLanguageTest, GrabTextTakesRawLinesUpToTheClosingBrace) {
    // Grabbed lines keep their inner braces and leading blanks, stop at the lone "}", and each
    // comes back followed by two newlines. Reading then goes on with AFTER.
    EXPECT_EQ(Read("GRAB {\nraw { text }\n  more\n}\nAFTER\n"),
              (Lines{"grabbed:raw { text }\n\n  more\n\n", "AFTER"}));
    // GrabText is refused while a template is being played, and the refusal is logged.
    std::istringstream input("TEMPLATE T\nGRAB\nEND\nUSE T\n");
    RawConfigFile file;
    ASSERT_TRUE(file.OpenStream(&input, "grab.cfg"));
    RecordingReader reader;
    reader.ReadBlock(file);
    EXPECT_EQ(reader.seen, (Lines{"grab failed"}));
    EXPECT_NE(ErrorLog().find("Tried to GrabText inside a template\n"), std::string::npos);
}

// Percent sequences in the file name and in line text must appear literally in both logs. The LOG
// keyword writes the file name, line number and rest of the line to the trace log.
TEST_F(ConfigLanguageTest, FileTextNeverActsAsAFormat) {
    std::string name = folder_ / "odd %s %n %d.cfg";
    WriteTextFile(name, "LOG %s%n%x\nA { %n%s\n");
    RawConfigFile file;
    ASSERT_TRUE(file.Open(name.c_str()));
    RecordingReader reader;
    EXPECT_TRUE(reader.ReadBlock(file));
    EXPECT_NE(TraceLog().find("LOG configfile '" + name + "' line 1: %s%n%x\n"), std::string::npos);
    EXPECT_NE(ErrorLog().find("Error in configfile '" + name + "' line 2 :Extras found after '{' : %n%s\n"),
              std::string::npos);
}

TEST_F(ConfigLanguageTest, LongLinesAndLongTemplateLinesStayBounded) {
    std::string longWord(3000, 'w');
    // A 3000-character word is cut: the first recorded line is "A|" plus 1020 characters. The rest
    // of the long line shows up as at least two further recorded lines.
    Lines lines = Read("A " + longWord + "\n");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 2u + 1020u);
    std::string argument(900, 'a');
    // Substitution gives "X " plus 3 × 900 = 2700 characters. The result is still one line,
    // recorded at exactly 1024 characters.
    lines = Read("TEMPLATE T\nX $1$1$1\nEND\nUSE T " + argument + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1024u);
}

TEST_F(ConfigLanguageTest, RelativeNamesAreFoundInAFileSystemResourcesOrTheSourceFolder) {
    std::string container = folder_ / "kit.qfs";
    // The file's last line has no line end and is still read. The other files in the container are
    // not read.
    WriteTextFile(container, BuildContainer({File("a.txt", "ignored\n"), File("kit.cfg", "IN CONTAINER\nSECOND"),
                                             File("z.txt", "NOT THIS\n")}));
    {
        ConfigFile file;
        ASSERT_TRUE(file.Open("kit.cfg", ("&" + container).c_str()));
        RecordingReader reader;
        EXPECT_TRUE(reader.ReadBlock(file));
        EXPECT_EQ(reader.seen, (Lines{"IN|CONTAINER", "SECOND"}));
    }
    EXPECT_NE(TraceLog().find("Not an absolute path: kit.cfg\n"), std::string::npos);
    // A folder as the file system: the file is read whole and given back on close.
    std::filesystem::create_directories(folder_ / "kits");
    WriteTextFile(folder_ / "kits/folder.cfg", "IN FOLDER\n");
    // The same file opens twice: the first time closed explicitly, the second time by the
    // destructor. FileName gives the relative name both times.
    for (int round = 0; round < 2; ++round) {
        ConfigFile file;
        ASSERT_TRUE(file.Open("kits/folder.cfg", folder_.path().c_str()));
        RecordingReader reader;
        EXPECT_TRUE(reader.ReadBlock(file));
        EXPECT_EQ(reader.seen, (Lines{"IN|FOLDER"}));
        EXPECT_STREQ(file.FileName(), "kits/folder.cfg");
        if (round == 0)
            file.Close();
    }

    TempFolder resources;
    WriteTextFile(resources / "res.cfg", "FROM RESOURCES\n");
    // The old value is copied, since setenv may invalidate the pointer getenv gave.
    const char* old = std::getenv("TANDOR_RESOURCES");
    std::string saved = old != nullptr ? old : "";
    setenv("TANDOR_RESOURCES", resources.path().c_str(), 1);
    {
        ConfigFile file;
        // res.cfg is not in the container, so it is found in the resources folder, and FileName
        // gives that folder's full path.
        ASSERT_TRUE(file.Open("res.cfg", ("&" + container).c_str()));
        EXPECT_EQ(std::string(file.FileName()), resources / "res.cfg");
    }
    EXPECT_NE(TraceLog().find(" Checking among Resources\n"), std::string::npos);
    if (old != nullptr)
        setenv("TANDOR_RESOURCES", saved.c_str(), 1);
    else
        unsetenv("TANDOR_RESOURCES");

    WriteTextFile(folder_ / "src.cfg", "FROM SOURCE\n");
    // With no file system given, the name is looked up under the source folder. The folder is
    // cleared afterwards so later tests don't see it.
    SetConfigSourceFolder(folder_.path().c_str());
    {
        ConfigFile file;
        ASSERT_TRUE(file.Open("src.cfg", nullptr));
        RecordingReader reader;
        EXPECT_TRUE(reader.ReadBlock(file));
        EXPECT_EQ(reader.seen, (Lines{"FROM|SOURCE"}));
    }
    EXPECT_NE(TraceLog().find("Looking in SOURCEDIR: " + (folder_ / "src.cfg") + "\n"), std::string::npos);
    SetConfigSourceFolder(nullptr);

    // A name found nowhere leaves the file closed and logs the name twice in the trace log.
    ConfigFile missing;
    EXPECT_FALSE(missing.Open("nowhere.cfg", nullptr));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_NE(TraceLog().find("Could not open nowhere.cfg nowhere.cfg\n"), std::string::npos);
}

}  // namespace
