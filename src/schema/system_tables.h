#pragma once
// The system databases and the creation statements of their tables, in one place for
// the first-time setup, the system tables check and repair, and every step that
// creates or re-creates a system table. The statements name the MyISAM engine with
// ENGINE=, the only form today's servers accept.

#include <string>
#include <string_view>
#include <vector>

namespace tevra::schema {

inline constexpr std::string_view kCreateCdrhome = "create database cdrhome";
inline constexpr std::string_view kCreateCdr = "create database cdr";
inline constexpr std::string_view kCreateRaw = "create database raw";

inline constexpr std::string_view kCreateSettings =
    "CREATE TABLE cdrhome.settings(`name` varchar(15) default NULL,`value` varchar(250) default NULL) "
    "ENGINE=MyISAM";
inline constexpr std::string_view kCreateCdrlog =
    "CREATE TABLE cdrhome.cdrlog(`host` varchar(15) default NULL,`user` varchar(15) default NULL,"
    "`date` date default NULL,`time` time default NULL,`exg` varchar(8) default NULL,"
    "`number` varchar(10) default NULL,`months` varchar(35) default NULL,"
    "`records` int(6) unsigned default '0') ENGINE=MyISAM";
inline constexpr std::string_view kCreateCdrusers =
    "CREATE TABLE cdrhome.cdrusers(`user` varchar(15) default NULL,`pwd` varchar(32) default NULL,"
    "`host` varchar(15) default NULL,`session` varchar(32) default NULL,`cat` char(1) default NULL, "
    "`lac` varchar(255) default NULL) ENGINE=MyISAM";
// The per-table rebuild re-creates cdrusers with the shorter lac column.
inline constexpr std::string_view kCreateCdrusersRebuild =
    "CREATE TABLE cdrhome.cdrusers(`user` varchar(15) default NULL,`pwd` varchar(32) default NULL,"
    "`host` varchar(15) default NULL,`session` varchar(32) default NULL,`cat` char(1) default NULL, "
    "`lac` varchar(200) default NULL) ENGINE=MyISAM";
inline constexpr std::string_view kCreateExg =
    "CREATE TABLE cdrhome.exg(`exg` char(8) NOT NULL default '',`lac` char(5) default NULL,"
    "PRIMARY KEY  (`exg`)) ENGINE=MyISAM DEFAULT CHARSET=ascii";
// The setup creates levels without cdrc; the repair adds it.
inline constexpr std::string_view kCreateLevelsSetup =
    "CREATE TABLE cdrhome.levels(`code` char(8) NOT NULL default '',`exg` char(8) default NULL,"
    "PRIMARY KEY  (`code`)) ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateLevelsRepair =
    "CREATE TABLE cdrhome.levels(`code` char(8) NOT NULL default '',`exg` char(8) default NULL,"
    "PRIMARY KEY  (`code`),`cdrc` varchar(15)) ENGINE=MyISAM DEFAULT CHARSET=ascii";
// The basic layout of cug; the CUG update replaces it with the full layout.
inline constexpr std::string_view kCreateCugBasic =
    "CREATE TABLE cdrhome.cug(`type` char(2),`exg` varchar(10),`id` varchar(15),`member` char(10),"
    "`cat` char(1),`len` int(1) default 0) ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateFilter =
    "CREATE TABLE cdrhome.filter(`exg` varchar(10),`dn` varchar(10) primary key,`cyc` char(1)) ENGINE=MyISAM DEFAULT "
    "CHARSET=ascii";
inline constexpr std::string_view kCreateFilter0 =
    "CREATE TABLE cdrhome.filter0(`exg` varchar(10),`dn` varchar(10) primary key) ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateService =
    "CREATE TABLE cdrhome.service(`exg` varchar(10),`dn` varchar(10) primary key) ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateUniqueid =
    "CREATE TABLE cdrhome.uniqueid(`id` varchar(32),`exg` varchar(10),`dn` varchar(10) primary key) "
    "ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateWlloi =
    "CREATE TABLE cdrhome.wlloi(`exg` varchar(10),`dn` varchar(10) primary key) ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateFf =
    "CREATE TABLE cdrhome.ff(`exg` varchar(10),`dn` varchar(10) primary key,`opt1` varchar(10),"
    "`opt2` varchar(10)) ENGINE=MyISAM DEFAULT CHARSET=ascii";
inline constexpr std::string_view kCreateRawTable =
    "CREATE TABLE raw.raw(`date` date default NULL,`time` time default NULL,"
    "`calling_id` varchar(10) default NULL,`called_id` varchar(15) default NULL,"
    "`duration` int(6) default '0',`units` int(6) default '0',`exg` varchar(8) default NULL) ENGINE=MyISAM DEFAULT "
    "CHARSET=ascii";

inline constexpr std::string_view kRawMaxRows = "ALTER TABLE raw.raw max_rows=200000000";
inline constexpr std::string_view kCreateCugIndex = "CREATE INDEX cug on cdrhome.cug(exg,member)";

inline constexpr std::string_view kInsertStatusSetting = "insert into cdrhome.settings values('status','1')";
inline constexpr std::string_view kInsertMessageSetting = "insert into cdrhome.settings values('message','')";

// The cdrhome tables keyed on dn; their key is added again after creating them, which
// fails harmlessly when it is there.
inline constexpr std::string_view kTablesKeyedOnDn[] = {"filter", "filter0", "service", "uniqueid", "wlloi", "ff"};
// "ALTER TABLE cdrhome.<table> add primary key(dn)".
std::string addPrimaryKeyOnDn(std::string_view table);

// The statements of the first-time setup, in the order they are sent.
std::vector<std::string_view> firstTimeSetupStatements();

}  // namespace tevra::schema
