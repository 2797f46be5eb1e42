/*
 * Builds, as text, the SQL that the benchmark times against the pipeline, and sends none of it
 * itself. The steps follow one month's records from the text import through exchange lookup, the
 * month's table, group and bill-cycle marking and the dump, to the clean-up of raw.raw. Each step
 * works on the tables the earlier ones left, so their order matters. A separate helper rewrites
 * table definitions so that this SQL can run on the plain column layout.
 */
#include "plain_statements.h"

namespace tevra::bench {

namespace {

// Joins each call to its caller's membership row b, then through the shared id to the group's
// members c, and marks the call when the called number is one of them. For member 4520010001 with
// len 4, the called numbers 4520010001, 04520010001, 954520010001 and 0001 match. With part set,
// the call must also fall within b's dates, both ends included; a null removed_date matches
// nothing.
std::string marking(const char* type, const char* table, bool category, bool part) {
    return std::string("update cdr.jan09 a, cdrhome.") + table + " b, cdrhome." + table + " c set a.cug='" + type +
           "',a.cugid=b.id where a.exg=b.exg and a.calling_id=b.member and " + (category ? "b.cat='O' and " : "") +
           "b.id=c.id and " + (part ? "a.date>=b.added_date and a.date <=b.removed_date and " : "") +
           "(a.called_id=c.member or a.called_id= concat('0',c.member) or a.called_id=concat('95',c.member) or "
           "a.called_id=right(c.member,c.len))";
}

// Fills only rows whose exg is still null, so running 8, then 7, then 6 digits lets the longest
// matching prefix win, and special filter hits stay untouched.
std::string level(int digits) {
    return "update raw.raw a,cdrhome.levels b set a.exg=b.exg where a.exg is null and left(a.calling_id," +
           std::to_string(digits) + ")=b.code";
}

}  // namespace

// The benchmark pairs these names with those its stepOf gives, so a name changed on one side alone
// splits the step into two report rows.
std::vector<PlainStep> plainSteps(const std::string& rawFile, const std::string& dumpDir) {
    // The raw copy tests for null dates separately because NOT LIKE on a null is not true, and the
    // swap would then lose those rows.
    return {
        {"import",
         {"LOAD DATA LOCAL INFILE '" + rawFile +
          "' INTO TABLE `raw`.`raw` FIELDS TERMINATED BY ',' LINES TERMINATED BY '\\r\\n' "
          "(`date`,`time`,`calling_id`,`called_id`,`duration`,`units`)"}},
        {"special filter",
         {"select * from cdrhome.filter0",
          "update raw.raw a,cdrhome.filter0 b set a.exg=b.exg where a.exg is null and a.calling_id=b.dn"}},
        {"level 1", {level(8)}},
        {"level 2", {level(7)}},
        {"level 3", {level(6)}},
        {"launch",
         {"select count(*) from cdr.jan09",
          "create table cdr.jan09 engine=MyISAM select exg,date,time,calling_id,called_id,duration,units from raw.raw "
          "where 0=1",
          "alter table cdr.jan09 add (cug char(2),cugid varchar(20),cyc char(1))",
          "insert into cdr.jan09(exg,date,time,calling_id,called_id,duration,units) select exg,date,time,calling_id,"
          "called_id,duration,units from raw.raw where exg is not null and date like '2009-01%'",
          "alter table cdr.jan09 comment='CDR'"}},
        {"index", {"create index cdr on cdr.jan09(exg,calling_id)"}},
        {"CUG preparation",
         {"update cdr.jan09 set cug=null,cugid=null", "use cdrhome", "drop table if exists cug_bg_f",
          "drop table if exists cug_bg_p", "drop table if exists cug_cx_f", "drop table if exists cug_cx_p",
          "create table cug_bg_f select * from cug where type='BG' and frp='F'",
          "create table cug_bg_p select * from cug where type='BG' and frp='P'",
          "create table cug_cx_f select * from cug where type='CX' and frp='F'",
          "create table cug_cx_p select * from cug where type='CX' and frp='P'",
          "create index cug on cug_bg_f(exg,member)", "create index cug on cug_bg_p(exg,member)",
          "create index cug on cug_cx_f(exg,member)", "create index cug on cug_cx_p(exg,member)"}},
        {"business group marking", {marking("BG", "cug_bg_f", true, false), marking("BG", "cug_bg_p", true, true)}},
        {"centrex marking", {marking("CX", "cug_cx_f", false, false), marking("CX", "cug_cx_p", false, true)}},
        {"CUG report",
         {"select count(*) from cdr.jan09",
          "select exg,calling_id,cugid,count(*) as cnt,sum(duration) as duration, sum(units) as units from cdr.jan09 "
          "where cug ='CX' group by exg,calling_id,cugid order by exg",
          "select exg,calling_id,count(*) as cnt,sum(duration) as duration, sum(units) as units from cdr.jan09 where "
          "cug ='BG' group by exg,calling_id order by exg"}},
        {"filter marking",
         {"update cdr.jan09 set cyc=null",
          "update cdr.jan09 a, cdrhome.filter b set a.cyc=b.cyc where a.calling_id=b.dn"}},
        {"dumps",
         {"select exg,date_format(date,'%d-%m-%Y'),time, if(left(calling_id,3) in ('452','451'),right(calling_id,7),"
          "right(calling_id,6)),called_id,duration,units  into outfile '" +
          dumpDir + "/jan09.cdr' fields terminated by ',' lines terminated by '\\r\\n' from cdr.jan09"}},
        {"raw copy",
         {"create table raw.rawnew engine=MyISAM select * from raw.raw where date is null or date not like "
          "'2009-01%'"}},
        {"raw swap", {"rename table raw.raw to raw.rawold, raw.rawnew to raw.raw", "drop table raw.rawold"}},
    };
}

// Cuts the table-level ascii clause so the table takes its database's default character set; other
// text comes back unchanged.
std::string inPlainLayout(std::string_view createTable) {
    std::string text(createTable);
    // The search is case-sensitive, hence both spellings.
    for (const char* charset : {" DEFAULT CHARSET=ascii", " default charset=ascii"}) {
        std::size_t at = text.find(charset);
        if (at != std::string::npos) text.erase(at, std::string_view(charset).size());
    }
    return text;
}

}  // namespace tevra::bench
