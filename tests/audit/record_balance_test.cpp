// The month audit's record balance against the suite's server: every record found in a
// month's files written or set aside, every written record loaded into raw.raw through
// the import's ledger, and every loaded record of the month in the month's table or
// still in raw.raw; each difference flagged, each link that cannot be made said.

#include "cdrtables/cdr_fixture.h"
#include "cdrtables/xlsx_reader.h"
#include "support/recording_run_view.h"

#include "audit/audit_workbook.h"
#include "audit/month_audit.h"
#include "dbtools/import_text.h"
#include "extraction/extraction_ledger.h"
#include "extraction/extraction_run.h"
#include "schema/raw_imports.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

namespace tevra::test {
namespace {

const std::string kOutput(32, 'f');      // the month's output's fingerprint, as both ledgers keep it
const std::string kLateOutput(32, 'e');  // a late file's output

// CTLA and NGPE with six calls a day in January 2009, extracted from one file each into
// one output that was loaded whole, and built into cdr.jan09.
class RecordBalanceTest : public CdrTablesTest {
protected:
    void SetUp() override {
        CdrTablesTest::SetUp();
        insertLevels({{"452123", "CTLA"}, {"452555", "NGPE"}});
        std::string values;
        for (int day = 1; day <= 31; ++day)
            for (const char* prefix : {"4521230", "4525550"})
                for (int n = 0; n < 6; ++n) {
                    char row[160];
                    std::snprintf(row, sizeof row, "('2009-01-%02d','%02d:00:00','%s1%02d','0712%06d',30,1,NULL)", day,
                                  8 + n, prefix, n, day * 10 + n);
                    values += (values.empty() ? "" : ",") + std::string(row);
                }
        connection->execute("insert into raw.raw values" + values);
        connection->execute(kCreateImportLedger);
        files = {file(std::string(32, 'a'), "/cdr/ctla/EWSD0001", 186, kOutput),
                 file(std::string(32, 'b'), "/cdr/ngpe/EWSD0001", 186, kOutput)};
        loaded(kOutput, "/work/morvil.txt", 372);
    }

    static LedgerEntry file(const std::string& fingerprint, const std::string& path, int64_t records,
                            const std::string& output) {
        LedgerEntry e;
        e.fingerprint = fingerprint;
        e.family = "EWSD";
        e.records = records;
        e.found = records;
        e.firstCall = "2009/01/01,08:00:00";
        e.lastCall = "2009/01/31,13:00:00";
        e.output = "/work/morvil.txt";
        e.runTime = "2009-02-01 09:00:00";
        e.path = path;
        e.outputFingerprint = output;
        return e;
    }
    // An import of the output of that fingerprint (its content: any other 64 digits).
    void loaded(const std::string& fingerprint, const std::string& name, int64_t records) {
        connection->execute(
            "insert into cdrhome.raw_imports(content,file,records,imported,user,raw_before,fingerprint) values(" +
            connection->quote(fingerprint + fingerprint) + "," + connection->quote(name) + "," +
            std::to_string(records) + ",'2009-02-01 10:00:00','clerk@localhost',NULL," +
            connection->quote(fingerprint) + ")");
    }
    void build() { ASSERT_EQ(run(options({1, 2, 3, 4, 5})), RunOutcome::Completed); }
    MonthAudit audit() {
        std::string ledger = (workDir / "extraction-ledger").string();
        std::filesystem::remove_all(ledger);
        ExtractionLedger(ledger).add(files);
        RecordingRunView quiet;
        AuditResult ended = runMonthAudit(*connection, {choosePeriod("JAN", "2009"), ledger}, quiet);
        EXPECT_EQ(ended.outcome, RunOutcome::Completed) << ended.outcome.text();
        return ended.audit;
    }
    // The balance's line of that name.
    static const BalanceLine& line(const MonthAudit& audit, const std::string& name) {
        for (const BalanceLine& l : audit.balance.lines)
            if (l.name == name) return l;
        throw std::runtime_error("no balance line " + name);
    }
    static std::vector<std::string> flagged(const MonthAudit& audit) {
        std::vector<std::string> names;
        for (const BalanceLine& l : audit.balance.lines)
            if (l.difference) names.push_back(l.name + ": " + l.note);
        return names;
    }

    std::string extractAndImport();

    std::vector<LedgerEntry> files;
};

TEST_F(RecordBalanceTest, AMonthWhoseEveryRecordIsAccountedForBalances) {
    build();
    MonthAudit result = audit();
    EXPECT_EQ(flagged(result), std::vector<std::string>());
    EXPECT_FALSE(result.found()) << ::testing::PrintToString(result.summaryLines());
    const RecordBalance& balance = result.balance;
    EXPECT_EQ(balance.found, 372);
    EXPECT_EQ(balance.written, 372);
    EXPECT_EQ(balance.loaded, 372);
    EXPECT_EQ(balance.inTable, 372);
    EXPECT_EQ(balance.inRawOnly, 0);
    const BalanceLine& import = line(result, "/work/morvil.txt (imported 2009-02-01 10:00:00)");
    EXPECT_EQ(import.written, 372);
    EXPECT_EQ(import.loaded, 372);
    EXPECT_EQ(line(result, "CTLA").inTable, 186);
    EXPECT_EQ(line(result, "/cdr/ctla/EWSD0001").note, "loaded from /work/morvil.txt on 2009-02-01 10:00:00");
    const BalanceLine& month = balance.lines.back();
    EXPECT_EQ(month.kind, BalanceLine::Kind::Month);
    EXPECT_EQ(month.note, "");
    const std::vector<std::string> summary = result.summaryLines();
    EXPECT_NE(std::find(summary.begin(), summary.end(),
                        "  Files: found 372 = written 372 + set aside 0; loaded into raw.raw 372"),
              summary.end())
        << ::testing::PrintToString(summary);
    EXPECT_NE(
        std::find(summary.begin(), summary.end(), "  The month: in cdr.jan09 372 + in raw.raw, not in the table 0"),
        summary.end());
}

// A late file of three January calls of CTLA loaded after the build: before the
// month's clean-up of raw.raw and after it, the three are "in raw.raw, not in the
// table", named by exchange and day, and the audit is not clean.
TEST_F(RecordBalanceTest, LateRecordsAreInRawNotInTheTableBeforeAndAfterTheCleanUp) {
    build();
    files.push_back(file(std::string(32, 'c'), "/cdr/ctla/EWSD0002", 3, kLateOutput));
    files.back().firstCall = files.back().lastCall = "2009/01/20,20:00:00";
    loaded(kLateOutput, "/work/late.txt", 3);
    insertRaw({{"2009-01-20", "20:00:00", "4521230100", "0712999001", 30, 1, std::nullopt},
               {"2009-01-20", "21:00:00", "4521230101", "0712999002", 30, 1, std::nullopt},
               // the same call as a billed one, loaded once more
               {"2009-01-20", "08:00:00", "4521230100", "0712000200", 30, 1, std::nullopt}});
    for (const char* when : {"before the clean-up", "after it"}) {
        SCOPED_TRACE(when);
        MonthAudit result = audit();
        EXPECT_TRUE(result.found());
        EXPECT_EQ(line(result, "CTLA").inRawOnly, 3);
        EXPECT_TRUE(line(result, "CTLA").difference);
        EXPECT_FALSE(line(result, "NGPE").difference);
        ASSERT_EQ(result.balance.late.size(), 1u);
        EXPECT_EQ(result.balance.late[0].exchange, "CTLA");
        EXPECT_EQ(result.balance.late[0].day, 20);
        EXPECT_EQ(result.balance.late[0].records, 3);
        EXPECT_FALSE(result.balance.lines.back().difference) << "written 375 = 372 in the table + 3 in raw.raw";
        const std::vector<std::string> summary = result.summaryLines();
        EXPECT_NE(std::find(summary.begin(), summary.end(), "  In raw.raw, not in the table: CTLA 2009-01-20 3"),
                  summary.end())
            << ::testing::PrintToString(summary);
        // The clean-up of the month's records the table holds.
        connection->execute("delete from raw.raw where exg is not null");
    }
}

// raw.raw holding part of the table's records is neither before nor after the clean-up.
TEST_F(RecordBalanceTest, RawHoldingPartOfTheTableIsFlagged) {
    build();
    // Ten days gone whole, and two calls of the 15th.
    connection->execute("delete from raw.raw where date<'2009-01-11' or (date='2009-01-15' and time='08:00:00')");
    MonthAudit result = audit();
    EXPECT_TRUE(result.found());
    EXPECT_EQ(result.balance.differences, 1);
    EXPECT_TRUE(result.balance.late.empty());
    ASSERT_EQ(result.balance.notes.size(), 1u);
    EXPECT_EQ(result.balance.notes[0],
              "raw.raw holds 250 of the 372 records of cdr.jan09: neither all of them (before the clean-up) nor none "
              "(after it).");
}

// Each way a file's records can fail to add up is flagged on its own line; a link that
// cannot be made is said, not guessed.
TEST_F(RecordBalanceTest, EachFileLineShowsItsNumbersAndWhatIsMissing) {
    build();
    files[0].found = 190;
    files[0].setAside = {{"date", 1}, {"unknown-package", 2}};
    files[1].status = LedgerStatus::Partial;
    LedgerEntry unlinked = file(std::string(32, 'd'), "/cdr/ngpe/EWSD0002", 0, "");
    LedgerEntry unloaded = file(std::string(32, '5'), "/cdr/ngpe/EWSD0003", 0, std::string(32, '9'));
    files.push_back(unlinked);
    files.push_back(unloaded);
    MonthAudit result = audit();
    EXPECT_TRUE(result.found());
    const BalanceLine& counted = line(result, "/cdr/ctla/EWSD0001");
    EXPECT_EQ(counted.found, 190);
    EXPECT_EQ(counted.written, 186);
    EXPECT_EQ(counted.setAside, 3);
    EXPECT_EQ(counted.byReason, "date=1, unknown-package=2");
    EXPECT_TRUE(counted.difference);
    EXPECT_EQ(counted.note.substr(0, 35), "found 190, written and set aside 18");
    const BalanceLine& partial = line(result, "/cdr/ngpe/EWSD0001");
    EXPECT_EQ(partial.status, "partial");
    EXPECT_TRUE(partial.difference);
    EXPECT_FALSE(line(result, "/cdr/ngpe/EWSD0002").difference);
    EXPECT_EQ(line(result, "/cdr/ngpe/EWSD0002").note,
              "the ledger holds no fingerprint of its output: its loading cannot be followed");
    EXPECT_EQ(line(result, "/cdr/ngpe/EWSD0003").note,
              "its output /work/morvil.txt is not in the import ledger (not loaded, or loaded before the import "
              "ledger existed)");
    // Not every file came through the import's ledger: the month's sums are not held
    // against the written records.
    EXPECT_FALSE(result.balance.lines.back().difference);
    EXPECT_EQ(result.balance.lines.back().note.substr(0, 39), "not compared with the written records: ");
}

// The extraction wrote more lines into the output than the import loaded, or a file
// extracted but never loaded: the sums differ and say by how much.
TEST_F(RecordBalanceTest, AnImportShortOfItsOutputAndAMonthShortOfItsFilesAreFlagged) {
    connection->execute("delete from cdrhome.raw_imports");
    loaded(kOutput, "/work/morvil.txt", 360);
    connection->execute("delete from raw.raw where date='2009-01-31' and time>='12:00:00'");
    build();
    MonthAudit result = audit();
    EXPECT_EQ(flagged(result),
              (std::vector<std::string>{
                  "/work/morvil.txt (imported 2009-02-01 10:00:00): the extraction wrote 372 lines into it, the import "
                  "loaded 360 rows",
                  "JAN 2009: written 372, in the table and raw.raw 368"}));
    EXPECT_EQ(result.balance.differences, 2);
}

// One EWSD call on 2009-01-31, extracted with the ledger and its output imported into
// raw.raw: the files of the fixture give way to the run's. Returns the output's path.
std::string RecordBalanceTest::extractAndImport() {
    struct QuietView : ExtractionView {
        void showMessage(MessageIcon, const std::string&, const std::string&) override {}
    } view;
    const std::string path = (workDir / "EWSD0002").string();
    const unsigned char call[] = {0x84, 27, 0, 0x80, 0, 0,    0,    0, 100, 9, 1, 31, 10, 20, 30, 0, 1, 0, 0,  //
                                  142,  7,  0, 0,    5, 0x45, 0x21, 0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(call), sizeof call);
    ExtractionOptions options;
    options.outputPath = (workDir / "morvil.txt").string();
    options.logPath = (workDir / "morvil.log").string();
    options.ledgerFolder = (workDir / "run-ledger").string();
    options.transitFilter = false;
    DecoderMemory memory;
    ExtractionRun run(options, view, memory);
    const ExtractionResult result = run.run({{path, "EWSD"}});
    EXPECT_NE(result.outcome, RunOutcome::Failed);
    EXPECT_EQ(result.recordsWritten, 1) << std::ifstream(options.logPath).rdbuf();
    files = ExtractionLedger(options.ledgerFolder).readAll();
    TextImport import{
        options.outputPath, "raw", "raw", {"date", "time", "calling_id", "called_id", "duration", "units"}};
    EXPECT_EQ(importTextFile(*connection, import).records, 1);
    return options.outputPath;
}

// The import keeps the fingerprint of the file it loads that the extraction ledger
// keeps of the output the run wrote: the audit follows the file into raw.raw by it.
TEST_F(RecordBalanceTest, AnExtractedOutputImportedIntoRawIsLinkedByItsFingerprint) {
    build();
    connection->execute("delete from cdrhome.raw_imports");
    const std::string output = extractAndImport();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].outputFingerprint, fileFingerprint(output));
    DbRecordset row;
    row.open("select fingerprint,file from cdrhome.raw_imports", connection.get());
    ASSERT_FALSE(row.eof());
    EXPECT_EQ(row.field(0).text(), files[0].outputFingerprint);
    const std::string imported = row.field(1).text();
    row.close();
    MonthAudit result = audit();
    const BalanceLine& file = line(result, files[0].path);
    EXPECT_EQ(file.note.rfind("loaded from " + imported + " on ", 0), 0u) << file.note;
    const BalanceLine* import = nullptr;
    for (const BalanceLine& l : result.balance.lines)
        if (l.kind == BalanceLine::Kind::Import) import = &l;
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->written, 1);
    EXPECT_EQ(import->loaded, 1);
    EXPECT_FALSE(import->difference) << import->note;
}

// An import ledger of a version that kept no fingerprint gets the column at the next
// import, its rows NULL there; the audit cannot link such a row, and says so.
TEST_F(RecordBalanceTest, AnImportLedgerWithoutFingerprintsGetsTheColumnAndItsOldRowsAreNotLinked) {
    build();
    connection->execute("drop table cdrhome.raw_imports");
    connection->execute("drop table if exists cdrhome.raw_import_moves");
    connection->execute(
        "create table cdrhome.raw_imports(content char(64) not null primary key,file varchar(1000) not null,"
        "records bigint not null,imported datetime not null,user varchar(300) not null,"
        "raw_before bigint default null) engine=MyISAM");
    connection->execute(
        "create table cdrhome.raw_import_moves(content char(64) not null primary key,file varchar(1000) not null,"
        "records bigint not null,began datetime not null,user varchar(300) not null,raw_before bigint not null,"
        "moved tinyint not null default 0) engine=MyISAM");
    connection->execute(
        "insert into cdrhome.raw_imports values(repeat('f',64),'/work/morvil.txt',372,"
        "'2009-02-01 10:00:00','clerk@localhost',NULL)");
    extractAndImport();
    ASSERT_EQ(files.size(), 1u);
    for (const char* table : {"raw_imports", "raw_import_moves"}) {
        DbRecordset column;
        column.open(std::string("select count(*) from information_schema.columns where table_schema='cdrhome' and "
                                "table_name='") +
                        table + "' and column_name='fingerprint'",
                    connection.get());
        EXPECT_EQ(column.field(0).toInt(), 1) << table;
    }
    DbRecordset rows;
    rows.open("select file,fingerprint from cdrhome.raw_imports order by imported", connection.get());
    ASSERT_FALSE(rows.eof());
    EXPECT_EQ(rows.field(0).text(), "/work/morvil.txt");
    EXPECT_TRUE(rows.field(1).isNull());
    rows.moveNext();
    ASSERT_FALSE(rows.eof());
    EXPECT_EQ(rows.field(1).text(), files[0].outputFingerprint);
    rows.close();
    MonthAudit result = audit();
    EXPECT_EQ(line(result, files[0].path).note.rfind("loaded from ", 0), 0u) << line(result, files[0].path).note;
    EXPECT_NE(result.balance.lines.back().note.find("/work/morvil.txt was imported before the import ledger kept "
                                                    "fingerprints: it cannot be linked to a file of the extraction "
                                                    "ledger"),
              std::string::npos)
        << result.balance.lines.back().note;
}

// A month imported before the ledgers existed: nothing to link, said once.
TEST_F(RecordBalanceTest, AMonthWithoutLedgerFilesSaysSo) {
    build();
    files.clear();
    connection->execute("delete from cdrhome.raw_imports");
    MonthAudit result = audit();
    EXPECT_FALSE(result.found()) << ::testing::PrintToString(result.summaryLines());
    EXPECT_EQ(result.balance.lines.back().note,
              "not compared with the written records: the extraction ledger holds no file of the month");
}

TEST_F(RecordBalanceTest, TheWorkbookHoldsTheBalanceOnASheetOfItsOwn) {
    build();
    insertRaw({{"2009-01-20", "20:00:00", "4521230100", "0712999001", 30, 1, std::nullopt}});
    MonthAudit result = audit();
    std::string path = (workDir / "balance.xlsx").string();
    writeAuditWorkbook(result, path);
    XlsxContents book = readXlsx(path);
    ASSERT_EQ(book.sheetNames.back(), "Record Balance");
    EXPECT_EQ(book.sheetNames[book.sheetNames.size() - 2], "Running Numbers");
    const XlsxSheet& sheet = book.sheets.back();
    EXPECT_EQ(sheet.cells.at("A1"), "Record balance: 2");
    // Under the notes and the headings, the first file's line, numbers as numbers.
    int headings = 0;
    for (int row = 1; row < 10 && !headings; ++row)
        if (sheet.cells.count("A" + std::to_string(row)) && sheet.cells.at("A" + std::to_string(row)) == "LINE")
            headings = row;
    ASSERT_GT(headings, 0);
    const std::string first = std::to_string(headings + 1);
    EXPECT_EQ(sheet.cells.at("B" + first), "/cdr/ctla/EWSD0001");
    EXPECT_EQ(sheet.cells.at("E" + first), "186");
    EXPECT_TRUE(sheet.numeric.at("E" + first));
    bool late = false;
    for (const auto& [cell, text] : sheet.cells) late = late || text == "IN RAW.RAW, NOT IN THE TABLE";
    EXPECT_TRUE(late);
}

// Twelve exchanges in the workbook's chart: twelve lines, each in a colour of its own.
TEST_F(RecordBalanceTest, TheWorkbooksChartGivesTwelveExchangesTwelveColours) {
    std::vector<RawRecord> calls;
    for (int exchange = 0; exchange < 10; ++exchange) {
        std::string prefix = "45260" + std::to_string(exchange);
        insertLevels({{prefix, "EX" + std::to_string(exchange)}});
        for (int day = 1; day <= 31; ++day)
            calls.push_back({"2009-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day), "10:00:00",
                             prefix + "0001", "0712", 30, 1, std::nullopt});
    }
    insertRaw(calls);
    build();
    MonthAudit result = audit();
    ASSERT_EQ(result.exchanges.size(), 12u);
    std::string path = (workDir / "colours.xlsx").string();
    writeAuditWorkbook(result, path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    std::string chart = readZipEntry(archive, "xl/charts/chart1.xml");
    zip_close(archive);
    std::set<std::string> colours;
    std::size_t series = 0;
    for (std::size_t at = chart.find("<c:ser>"); at != std::string::npos; at = chart.find("<c:ser>", at + 1)) {
        ++series;
        std::size_t colour = chart.find("<a:srgbClr val=\"", at);
        ASSERT_LT(colour, chart.find("</c:ser>", at)) << "series " << series << " has a colour of its own";
        colours.insert(chart.substr(colour + 16, 6));
    }
    EXPECT_EQ(series, 12u);
    EXPECT_EQ(colours.size(), 12u);
}

}  // namespace
}  // namespace tevra::test
