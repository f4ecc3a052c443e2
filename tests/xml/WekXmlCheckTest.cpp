// The wek-xmlcheck tool, run as a program on the fixtures of tests/data/xml.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct RunResult
{
    // Stays -1 when popen fails or when the child did not exit normally, for example when it was
    // killed by a signal.
    int ExitCode = -1;
    std::string Output;
};

RunResult RunTool(const std::string &arguments)
{
    RunResult result;
    // The binary path is single-quoted so the shell takes it as one word even with spaces. The
    // arguments are passed unquoted, so cases can use shell redirection such as "< file". Only
    // standard output is piped, so stderr text never reaches Output.
    std::string command = std::string("'") + WEK_BIN_DIR + "/wek-xmlcheck' " + arguments;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    // Reads until fread returns 0 at end of stream and appends exactly n bytes each time, so NUL
    // bytes in the output are kept.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Output.append(buffer, n);
    // pclose returns a wait status, not the exit code, so WIFEXITED and WEXITSTATUS are needed to
    // decode it.
    int status = pclose(pipe);
    if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
    return result;
}

std::string Fixture(const char *name)
{
    return std::string("'") + WEK_TEST_DATA + "/xml/" + name + "'";
}

struct ToolCase
{
    const char *Label;
    std::string Arguments;
    int ExitCode;
    std::string Output;
};

TEST(WekXmlCheck, PrintsTheTreeOrTheFailure)
{
    // A missing binary fails this test, whereas LimitIsNamed only skips in the same case.
    if (!std::filesystem::exists(std::string(WEK_BIN_DIR) + "/wek-xmlcheck"))
        FAIL() << "wek-xmlcheck is not built: build the target wek-xmlcheck first";
    // The expected text is the writer's UTF-8 form of the CDATA bytes, while the declaration line
    // is printed as it stands.
    const std::string tree =
        "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\n"
        "<re_formactions formid=\"0\" reqid=\"4\"><a xx=\"a\"/><b xx=\"b\"/>"
        "<c xx=\"c\"><![CDATA[ \xC5\xA1\xC5\xBE\xC4\x8D ]]></c></re_formactions>";
    const std::vector<ToolCase> cases = {
        {"file", Fixture("formactions.xml"), 0, tree},
        {"standard input", "< " + Fixture("formactions.xml"), 0, tree},
        // Text after the child <a/> on the second line.
        {"malformed file", Fixture("broken.xml"), 1,
         "cannot read XML at byte 77 (line 2, column 32)\n"},
        {"missing file", Fixture("no-such-file.xml"), 1, "cannot read XML\n"},
        {"empty input", "< /dev/null", 1, "cannot read XML at byte 0 (line 1, column 1)\n"},
    };
    for (const ToolCase &c : cases) {
        RunResult r = RunTool(c.Arguments);
        // The label names the failing case, since all cases share one test.
        EXPECT_EQ(r.ExitCode, c.ExitCode) << c.Label;
        EXPECT_EQ(r.Output, c.Output) << c.Label;
    }
}

// A limit of the reader is named after the place.
TEST(WekXmlCheck, LimitIsNamed)
{
    if (!std::filesystem::exists(std::string(WEK_BIN_DIR) + "/wek-xmlcheck"))
        GTEST_SKIP() << "wek-xmlcheck is not built: build the target wek-xmlcheck first";
    // The pid in the name keeps concurrent runs from writing the same file.
    const std::filesystem::path deep = std::filesystem::temp_directory_path() /
                                       ("wek-xmlcheck-deep-" + std::to_string(::getpid()) + ".xml");
    {
        // The inner scope closes the stream, so the file is flushed before the tool reads it.
        std::ofstream out(deep, std::ios::binary);
        out << "<?xml version=\"1.0\"?>\n";
        for (int i = 0; i < 300; ++i)
            out << "<a>";
    }
    const RunResult r = RunTool("'" + deep.string() + "'");
    std::filesystem::remove(deep);
    EXPECT_EQ(r.ExitCode, 1);
    // 22 bytes of declaration and line feed, then 256 start tags of 3 bytes.
    EXPECT_EQ(r.Output, "cannot read XML at byte 790 (line 2, column 769): nesting deeper than "
                        "256 levels\n");
}

// An answer cut inside the start tag of its third line (after a byte-order
// mark and two CR LF line ends) stops at its end.
TEST(WekXmlCheck, TruncatedAnswerTellsTheByte)
{
    if (!std::filesystem::exists(std::string(WEK_BIN_DIR) + "/wek-xmlcheck"))
        FAIL() << "wek-xmlcheck is not built: build the target wek-xmlcheck first";
    std::ifstream in(std::string(WEK_TEST_DATA) + "/xml/formactions.xml", std::ios::binary);
    std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ensures the 100-byte write below stays inside the string.
    ASSERT_GT(answer.size(), 100u);
    const std::filesystem::path cut = std::filesystem::temp_directory_path() /
                                      ("wek-xmlcheck-cut-" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream out(cut, std::ios::binary);
        out.write(answer.data(), 100);
    }
    const RunResult r = RunTool("'" + cut.string() + "'");
    std::filesystem::remove(cut);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output, "cannot read XML at byte 100 (line 3, column 12)\n");
}

} // namespace
