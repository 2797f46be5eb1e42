#pragma once
// The month's reports' tests: the system databases of the CDR Table Maker's tests plus
// the service tables, and month tables in cdr filled from readable call rows.

#include "cdrtables/cdr_fixture.h"
#include "schema/system_tables.h"

#include <fstream>
#include <sstream>

namespace tevra::test {

// A call of a month table; an empty optional is NULL.
struct MonthCall {
    std::string exg, date, time, calling, called;
    std::optional<std::string> duration = "60", units = "1";
};

class ReportTest : public CdrTablesTest {
protected:
    void SetUp() override {
        CdrTablesTest::SetUp();
        connection->execute(schema::kCreateService);
        connection->execute(schema::kCreateUniqueid);
    }

    // The layout the CDR table building gives a month table.
    void createMonthTable(const std::string& name, const std::vector<MonthCall>& calls) {
        connection->execute("create table cdr." + name +
                            "(exg varchar(8),`date` date,`time` time,calling_id varchar(10),called_id varchar(15),"
                            "duration int(6) default '0',units int(6) default '0',cug char(2),cugid varchar(20),"
                            "cyc char(1)) engine=MyISAM");
        for (const MonthCall& c : calls) {
            connection->execute("insert into cdr." + name +
                                "(exg,`date`,`time`,calling_id,called_id,duration,units) "
                                "values(" +
                                literal(c.exg) + "," + literal(c.date) + "," + literal(c.time) + "," +
                                literal(c.calling) + "," + literal(c.called) + "," + number(c.duration) + "," +
                                number(c.units) + ")");
        }
    }
    void insertService(const std::vector<std::pair<std::string, std::string>>& exchangeAndNumber) {
        for (const auto& [exchange, number] : exchangeAndNumber) {
            connection->execute("insert into cdrhome.service values(" + literal(exchange) + "," + literal(number) +
                                ")");
        }
    }
    void insertUniqueId(const std::string& id, const std::string& exchange, const std::string& number) {
        connection->execute("insert into cdrhome.uniqueid values(" + literal(id) + "," + literal(exchange) + "," +
                            literal(number) + ")");
    }

    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::string number(const std::optional<std::string>& value) { return value ? *value : "NULL"; }
};

}  // namespace tevra::test
