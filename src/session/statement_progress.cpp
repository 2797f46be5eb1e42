/*
 * Reads how far another connection's statement has got from the server's process list.
 */
#include "session/statement_progress.h"

#include "session/db.h"

#include <cstdio>

namespace tevra {

std::string serverProgress(DbConnection& watcher, unsigned long connectionId) {
    DbRecordset report;
    report.open(
        "select stage,max_stage,progress from information_schema.processlist where id=" + std::to_string(connectionId),
        watcher);
    // No row means the id is not in the list; max_stage 0 means the statement reports no stages.
    if (report.eof() || report.field(1).toInt() == 0) return {};
    char text[64];
    std::snprintf(text, sizeof text, "stage %lld of %lld  %.0f %%", report.field(0).toInt(), report.field(1).toInt(),
                  std::stod(report.field(2).text()));
    return text;
}

}  // namespace tevra
