/*
 * Writes a text file of raw call records and collects the insert statements for the reference
 * tables those records are matched against. Both halves build their numbers through the same
 * function, so codes, filter entries and group members meet numbers that occur in the calls. The
 * inserts are only returned as text; the caller runs them once the cdrhome tables exist.
 */
#include "month_generator.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace tevra::bench {

namespace {

constexpr int kExchanges = 40;
constexpr int kSubscribersPerExchange = 10000;
constexpr int kCugMembers = 2000;

// Exchange e serves the numbers 452 + (100 + e) + 4 digits; every fourth exchange has
// a 7-digit and every eighth an 8-digit code of its own inside that range.
std::string subscriber(int exchange, int line) {
    char number[16];
    std::snprintf(number, sizeof number, "%s%03d%04d", exchange % 2 ? "451" : "452", 100 + exchange, line);
    return number;
}

// Rows of a multi-row insert, sent 1000 at a time.
class InsertBatch {
public:
    // Keeps a reference to the list, which must outlive the batch; the destructor sends the last,
    // partly filled statement.
    InsertBatch(std::vector<std::string>& out, std::string head) : out_(out), head_(std::move(head)) {}
    ~InsertBatch() { flush(); }
    void add(const std::string& row) {
        rows_ += (rows_.empty() ? "" : ",") + row;
        if (++count_ == 1000) flush();
    }

private:
    void flush() {
        if (!rows_.empty()) out_.push_back(head_ + rows_);
        rows_.clear();
        count_ = 0;
    }
    std::vector<std::string>& out_;
    std::string head_, rows_;
    int count_ = 0;
};

std::string exchangeName(int exchange) { return "EXG" + std::to_string(exchange); }

void referenceData(std::vector<std::string>& out) {
    {
        InsertBatch exg(out, "insert into cdrhome.exg values");
        InsertBatch levels(out, "insert into cdrhome.levels values");
        for (int e = 0; e < kExchanges; ++e) {
            std::string code = subscriber(e, 0).substr(0, 6);
            exg.add("('" + exchangeName(e) + "','" + code.substr(0, 3) + "')");
            levels.add("('" + code + "','" + exchangeName(e) + "')");
            if (e % 4 == 0) levels.add("('" + code + "9','" + exchangeName(e) + "B')");
            if (e % 8 == 0) levels.add("('" + code + "99','" + exchangeName(e) + "C')");
        }
    }
    {
        InsertBatch filter0(out, "insert into cdrhome.filter0 values");
        for (int line = 0; line < 1000; ++line) filter0.add("('SPECIAL','" + subscriber(1, line) + "')");
    }
    {
        InsertBatch filter(out, "insert into cdrhome.filter values");
        for (int line = 0; line < 50000; ++line) {
            int exchange = line % kExchanges;
            filter.add("('" + exchangeName(exchange) + "','" + subscriber(exchange, line / kExchanges) + "','" +
                       (line % 2 ? "M" : "B") + "')");
        }
    }
    InsertBatch cug(out, "insert into cdrhome.cug values");
    for (int member = 0; member < kCugMembers; ++member) {
        int exchange = member % kExchanges;
        std::string type = member % 3 ? "BG" : "CX";
        // Twenty consecutive members share a number and the type splits them: members 0 to 19 form
        // CX0 with 7 members and BG0 with 13.
        std::string id = type + std::to_string(member / 20);
        bool part = member % 10 == 0;
        cug.add("('" + type + "','" + id + "','" + exchangeName(exchange) + "','" +
                subscriber(exchange, 5000 + member / kExchanges) + "','O',4,'" + (part ? "2009-01-10" : "2008-01-01") +
                "','" + (part ? "2009-01-20" : "2100-01-01") + "','" + (part ? "P" : "F") + "')");
    }
}

}  // namespace

GeneratedMonth generateMonth(const std::string& folder, long long records) {
    GeneratedMonth month;
    month.rawFile = folder + "/month.txt";
    month.records = records;
    std::FILE* out = std::fopen(month.rawFile.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + month.rawFile);
    // The fixed seed makes equal record counts give equal files.
    std::mt19937 random(2009);
    for (long long n = 0; n < records; ++n) {
        unsigned r = random();
        int exchange = static_cast<int>(r % kExchanges);
        bool cugCall = r % 100 == 7;
        int line = cugCall ? 5000 + static_cast<int>((r >> 8) % (kCugMembers / kExchanges))
                           : static_cast<int>((r >> 8) % kSubscribersPerExchange);
        std::string called = cugCall
                                 ? subscriber(exchange, 5000 + static_cast<int>((r >> 20) % (kCugMembers / kExchanges)))
                                 : std::string(r % 10 < 5   ? "0"
                                               : r % 10 < 6 ? "9"
                                                            : "2") +
                                       std::to_string(1000000 + (r >> 12) % 9000000);
        // A CUG call has r % 20 == 7, so it is never moved to February.
        bool february = r % 20 == 3;
        // Days stop at 28 so that they exist in both months.
        std::fprintf(out, "2009-%02d-%02d,%02u:%02u:%02u,%s,%s,%u,%u\r\n", february ? 2 : 1,
                     1 + static_cast<int>((r >> 4) % 28), (r >> 3) % 24, (r >> 5) % 60, (r >> 7) % 60,
                     subscriber(exchange, line).c_str(), called.c_str(), (r >> 9) % 600, 1 + (r >> 11) % 9);
    }
    std::fclose(out);
    referenceData(month.referenceInserts);
    return month;
}

}  // namespace tevra::bench
