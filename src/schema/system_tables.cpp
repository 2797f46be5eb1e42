/*
 * Builds the key statement for one cdrhome table and lists the setup statements so that each
 * database is created before its tables and cug before its index.
 */
#include "schema/system_tables.h"

namespace tevra::schema {

std::string addPrimaryKeyOnDn(std::string_view table) {
    return "ALTER TABLE cdrhome." + std::string(table) + " add primary key(dn)";
}

std::vector<std::string_view> firstTimeSetupStatements() {
    return {kCreateCdrhome,  kCreateCdr,      kCreateRaw,         kCreateSettings, kCreateCdrlog,
            kCreateCdrusers, kCreateExg,      kCreateLevelsSetup, kCreateCugBasic, kCreateFilter,
            kCreateFilter0,  kCreateRawTable, kRawMaxRows,        kCreateCugIndex};
}

}  // namespace tevra::schema
