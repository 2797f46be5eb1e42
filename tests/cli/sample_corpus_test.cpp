#include "support/cli_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevra {
namespace {

namespace fs = std::filesystem;

// One line of the generator's listing: TYPE, a tab, the records its decoder writes, a
// tab, PATH.
struct SampleFile {
    std::string type;
    long long records = 0;
    std::string path;
};

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The family name in a decoder's end-of-file log line.
std::string logFamily(const std::string& type) { return type == "CDOT38" ? "CDOT" : type; }

// A generated month of all six families, shared by the tests of this file.
class SampleCorpusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "tevra-sample-corpus-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
        root = pattern;
        auto result = test::runProgram(TEVRA_SAMPLE, {"cdr", "--out", (root / "month").string(), "--records", "120"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> lines = splitLines(result.out, "\n");
        ASSERT_FALSE(lines.empty());
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            std::vector<std::string> fields = splitLines(lines[i], "\t");
            ASSERT_EQ(fields.size(), 3u) << lines[i];
            files.push_back({fields[0], std::atoll(fields[1].c_str()), fields[2]});
            total += files.back().records;
        }
        EXPECT_EQ(lines.back(), std::to_string(total) + " Records in " + std::to_string(files.size()) + " Files");
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    static std::vector<std::string> paths() {
        std::vector<std::string> all;
        for (const SampleFile& f : files) all.push_back(f.path);
        return all;
    }

    static inline fs::path root;
    static inline std::vector<SampleFile> files;
    static inline long long total = 0;
};

TEST_F(SampleCorpusTest, DetectTypesEveryFileAsItsOwnFamily) {
    std::set<std::string> families;
    for (const SampleFile& f : files) families.insert(f.type);
    EXPECT_EQ(families, (std::set<std::string>{"5ESS", "AXE", "CDOT", "CDOT38", "E10B", "EWSD", "OCB"}));

    std::vector<std::string> args = paths();
    args.insert(args.begin(), "detect");
    auto result = test::runTevra(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> expected;
    for (const SampleFile& f : files) expected.push_back(f.type + "\t" + f.path);
    EXPECT_EQ(splitLines(result.out, "\n"), expected);
}

// Files packed by gzip and zip are typed and extracted by their uncompressed bytes,
// each member under ARCHIVE:MEMBER, and give the plain files' lines.
TEST_F(SampleCorpusTest, DetectAndExtractReadCompressedFilesAsTheyCome) {
    fs::path folder = root / "packed";
    fs::create_directories(folder);
    const SampleFile& first = files.front();
    const SampleFile& second = files.back();
    std::string gz = (folder / "first.cdr").string();  // gzip, not named for it
    std::string zip = (folder / "month.zip").string();
    ASSERT_EQ(test::runProgram("/bin/sh", {"-c", "gzip -c '" + first.path + "' > '" + gz + "'"}).exitCode, 0);
    ASSERT_EQ(
        test::runProgram("/bin/sh", {"-c", "cd '" + fs::path(second.path).parent_path().string() + "' && zip -q '" +
                                               zip + "' '" + fs::path(second.path).filename().string() + "'"})
            .exitCode,
        0);
    const std::string member = zip + ":" + fs::path(second.path).filename().string();
    auto detect = test::runTevra({"detect", gz, zip});
    ASSERT_EQ(detect.exitCode, 0) << detect.err;
    EXPECT_EQ(splitLines(detect.out, "\n"),
              (std::vector<std::string>{first.type + "\t" + gz, second.type + "\t" + member}));

    auto extract = [&](const std::vector<std::string>& inputs, const std::string& name) {
        std::vector<std::string> args = {"extract",    "--e10b-year",
                                         "2009",       "--no-lac-from-folder",
                                         "-o",         (folder / name).string(),
                                         "--log",      (folder / (name + ".log")).string(),
                                         "--work-dir", (folder / ("work-" + name)).string()};
        args.insert(args.end(), inputs.begin(), inputs.end());
        auto result = test::runTevra(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, std::to_string(first.records + second.records) + " Records Written\n");
        return readText(folder / name);
    };
    EXPECT_EQ(extract({gz, zip}, "packed.txt"), extract({first.path, second.path}, "plain.txt"));
}

// The line the closing report adds on stderr for the records the corpus's planted faults
// set aside, counted from their store.
std::string setAsideLine(const fs::path& store) {
    std::size_t records = splitLines(readText(store), "\r\n").size();
    EXPECT_GT(records, 0u) << store;
    return std::to_string(records) + " Records Set Aside in " + store.string() + "\n";
}

TEST_F(SampleCorpusTest, ExtractWritesEveryRecordAndOneEndLinePerFile) {
    fs::path output = root / "morvil.txt";
    fs::path log = root / "morvil.log";
    std::vector<std::string> args = {"extract",    "--e10b-year",   "2009",
                                     "-o",         output.string(), "--log",
                                     log.string(), "--work-dir",    (root / "work").string()};
    for (const std::string& path : paths()) args.push_back(path);
    auto result = test::runTevra(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, setAsideLine(root / "morvil.setaside.tsv"));
    std::vector<std::string> printed = splitLines(result.out, "\n");
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), std::to_string(total) + " Records Written");

    std::string text = readText(output);
    ASSERT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
    std::vector<std::string> lines = splitLines(text, "\r\n");
    EXPECT_EQ(static_cast<long long>(lines.size()), total);
    long long inMonth = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << line;
        inMonth += line.rfind("2009-01-", 0) == 0 || line.rfind("2009/01/", 0) == 0;
    }
    EXPECT_GT(inMonth, total * 9 / 10);
    EXPECT_LT(inMonth, total);

    // The features the generator puts into each family show in the lines.
    struct Feature {
        const char* name;
        std::string begins;
        std::string contains;
    };
    const Feature features[] = {
        {"E10B calling numbers as the record holds them", "2009-01-", ":00,4221550"},
        {"C-DOT calls of the day before the first", "2008-12-31,", ",4221550"},
        {"C-DOT 38 calls on the file's date", "2009-01-20,", ",4221550"},
        {"OCB calls of the year before", "2008-12-20,", ",4516000"},
        {"EWSD CUG call dialled with 95", "2009/01/07,", ",4521239001,954521239002,"},
        {"EWSD CUG call dialled with 0", "2009/01/07,", ",4521239001,04521239002,"},
        {"EWSD CUG call dialled by the last seven digits", "2009/01/07,", ",4521239001,1239002,"},
        {"AXE calls of another month", "2009-02-", ",452555"},
    };
    for (const Feature& feature : features) {
        auto shows = [&](const std::string& line) {
            return line.rfind(feature.begins, 0) == 0 && line.find(feature.contains) != std::string::npos;
        };
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), shows)) << feature.name;
    }
    auto calledEndsInF = [](const std::string& line) {
        std::vector<std::string> fields = splitLines(line, ",");
        return fields.size() == 6 && !fields[3].empty() && fields[3].back() == 'F';
    };
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), calledEndsInF)) << "AXE fillers F are dropped";

    // One end-of-file line per file, carrying the file's count first.
    std::vector<std::string> messages;
    for (const std::string& line : splitLines(readText(log), "\r\n"))
        messages.push_back(line.size() > 28 ? line.substr(28) : line);
    for (const SampleFile& f : files) {
        std::string ending = "Records Written from " + logFamily(f.type) + " File " + f.path;
        auto ends = [&](const std::string& m) {
            return m.size() >= ending.size() && m.compare(m.size() - ending.size(), ending.size(), ending) == 0;
        };
        ASSERT_EQ(std::count_if(messages.begin(), messages.end(), ends), 1) << f.path;
        std::string message = *std::find_if(messages.begin(), messages.end(), ends);
        std::string count = std::to_string(f.records);
        EXPECT_EQ(message.substr(0, count.size()), count) << message;
        EXPECT_TRUE(message.size() == count.size() + ending.size() ||
                    std::string(" \t").find(message[count.size()]) != std::string::npos)
            << message;
    }
    EXPECT_EQ(messages.back(), "Oven Stopped");
}

// The code prefix goes into every C-DOT calling number: one that is not digits, such as
// one that ends in a line end, is a usage error and nothing is written.
TEST_F(SampleCorpusTest, ExtractRefusesACodePrefixOfOtherThanDigits) {
    fs::path output = root / "prefix.txt";
    for (const char* prefix : {"4\r\n", "4,5", "45a", "45291"}) {
        SCOPED_TRACE(prefix);
        std::vector<std::string> args = {"extract",
                                         "--cdot-prefix",
                                         prefix,
                                         "-o",
                                         output.string(),
                                         "--log",
                                         (root / "prefix.log").string(),
                                         "--work-dir",
                                         (root / "work").string()};
        for (const std::string& path : paths()) args.push_back(path);
        auto result = test::runTevra(args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("Code Prefix for CDOT"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(output));
    }
}

std::string shellWord(const std::string& text) { return "'" + text + "'"; }

// The records reach a pipe byte for byte as they reach a file; the closing count then
// goes to stderr. Standard output, /dev/stdout, /dev/null and a full device are written
// directly, and a device that refuses the records fails the run.
TEST_F(SampleCorpusTest, ExtractWritesToPipesAndDevicesAndFailsWhenTheyRefuse) {
    fs::path work = root / "work-pipes";
    std::string tevra = TEVRA_CLI;
    std::string files;
    for (const std::string& path : paths()) files += " " + shellWord(path);
    std::string common = " --e10b-year 2009 --log " + shellWord((root / "pipes.log").string()) + " --work-dir " +
                         shellWord(work.string()) + files;
    fs::path reference = root / "reference.txt";
    auto toFile =
        test::runProgram("/bin/sh", {"-c", shellWord(tevra) + " extract -o " + shellWord(reference.string()) + common});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    std::string expected = readText(reference);
    ASSERT_FALSE(expected.empty());
    std::string written = std::to_string(total) + " Records Written\n";

    // Each run extracts the same files: the extraction ledger of the runs before would
    // name them all on stderr.
    const fs::path ledger = work / "extraction-ledger";
    for (const char* output : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(output);
        fs::remove_all(ledger);
        fs::path piped = root / "piped.txt";
        auto result = test::runProgram("/bin/sh", {"-c", shellWord(tevra) + " extract -o " + output + common +
                                                             " | cat > " + shellWord(piped.string())});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(readText(piped) == expected) << "the piped bytes differ from the file's";
        EXPECT_EQ(result.err, written + setAsideLine(root / "pipes.setaside.tsv"));

        // Appended by the shell: the records go after what the file held.
        fs::path appended = root / "appended.txt";
        std::ofstream(appended, std::ios::binary) << "earlier\r\n";
        fs::remove_all(ledger);
        auto append = test::runProgram("/bin/sh", {"-c", shellWord(tevra) + " extract -o " + output + common + " >> " +
                                                             shellWord(appended.string())});
        EXPECT_EQ(append.exitCode, 0) << append.err;
        EXPECT_TRUE(readText(appended) == "earlier\r\n" + expected) << "the appended file lost what it held";
    }

    fs::remove_all(ledger);
    auto toNull = test::runProgram("/bin/sh", {"-c", shellWord(tevra) + " extract -o /dev/null" + common});
    EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
    EXPECT_EQ(toNull.out, written);

    auto toFull = test::runProgram("/bin/sh", {"-c", shellWord(tevra) + " extract -o /dev/full" + common});
    EXPECT_EQ(toFull.exitCode, 1);
    EXPECT_EQ(toFull.out, "") << "no count claims records that were not written";
    EXPECT_EQ(toFull.err.rfind("Cannot write the file /dev/full: No space left on device.", 0), 0u) << toFull.err;
}

// A file named twice, also under another spelling of its path, is decoded once and
// named, as the window does.
TEST_F(SampleCorpusTest, ExtractSkipsAFileGivenTwice) {
    const SampleFile& first = files.front();
    const fs::path firstPath(first.path);
    const std::string spelledOtherwise = (firstPath.parent_path() / "." / firstPath.filename()).string();
    fs::path output = root / "twice.txt";
    auto result = test::runTevra({"extract", "--e10b-year", "2009", "-o", output.string(), "--log",
                                  (root / "twice.log").string(), "--work-dir", (root / "work").string(), first.path,
                                  files[1].path, first.path, spelledOtherwise});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "The Following files Already Exists \n\n" + first.path + "\n" + spelledOtherwise + "\n" +
                              setAsideLine(root / "twice.setaside.tsv"));
    EXPECT_EQ(result.out, std::to_string(first.records + files[1].records) + " Records Written\n");
    EXPECT_EQ(static_cast<long long>(splitLines(readText(output), "\r\n").size()), first.records + files[1].records);
}

// A file cut short while it is decoded: the next file is decoded and counted, the lines
// of the cut file stay in the output, and the command fails, so that a script does not
// go on with an output that holds only part of a file. The output is a FIFO nobody reads
// yet: once its buffer is full the run waits in the middle of the big file, which is cut
// then.
TEST_F(SampleCorpusTest, ExtractFailsWhenAFileIsCutWhileItIsRead) {
    fs::path folder = root / "cut";
    fs::create_directories(folder);
    std::string big = (folder / "big.dat").string();
    auto written = test::runProgram(TEVRA_SAMPLE, {"bench", "--family", "CDOT", "--bytes", "8388608", "--out", big});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    auto next = std::find_if(files.begin(), files.end(), [](const SampleFile& f) { return f.type == "EWSD"; });
    ASSERT_NE(next, files.end());
    std::string fifo = (folder / "out.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    fs::path log = folder / "cut.log";

    test::StartedProgram tevra(TEVRA_CLI, {"extract", "-o", fifo, "--log", log.string(), "--work-dir",
                                           (folder / "work").string(), big, next->path});
    int buffered = 0;
    for (int wait = 0; wait < 2000 && buffered < capacity && tevra.running(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(::ioctl(reader, FIONREAD, &buffered), 0);
    }
    ASSERT_EQ(buffered, capacity) << tevra.errSoFar();
    ASSERT_EQ(::truncate(big.c_str(), 1000), 0);
    ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    std::string output;
    char chunk[65536];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) != 0;) {
        ASSERT_GT(n, 0) << std::strerror(errno);
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(reader);
    test::CliResult result;
    ASSERT_TRUE(tevra.finish(std::chrono::seconds(30), result));

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, std::to_string(next->records) + " Records Written\n");
    std::string failure = "The extraction failed: the file " + big +
                          " could not be read whole. The output holds the lines decoded from it before the read "
                          "error; they are not counted in the records written.";
    EXPECT_EQ(result.err, "Cannot read file " + big +
                              ": the file became shorter while it was read. The rest of the file is not decoded.\n" +
                              setAsideLine(folder / "out.setaside.tsv") + failure + "\n");
    EXPECT_GT(static_cast<long long>(splitLines(output, "\r\n").size()), next->records)
        << "the lines of the cut file stay in the output";
    EXPECT_NE(readText(log).find(failure + "\r\n"), std::string::npos);

    // The same files whole: the run succeeds. (A work folder of its own: the ledger of
    // the first run holds the file that was read whole.)
    written = test::runProgram(TEVRA_SAMPLE, {"bench", "--family", "CDOT", "--bytes", "8388608", "--out", big});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    auto whole = test::runTevra({"extract", "-o", (folder / "whole.txt").string(), "--log", log.string(), "--work-dir",
                                 (folder / "work-whole").string(), big, next->path});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err, setAsideLine(folder / "whole.setaside.tsv"));
}

}  // namespace
}  // namespace tevra
