#pragma once
// The month audit as a workbook: a summary sheet with the counts of every check, the
// calls per exchange and day and a line chart of them (one line per exchange, the
// flagged days marked), then the calls of every exchange and day and one sheet per
// check with its first rows.

#include "audit/month_audit.h"

#include <string>

namespace tevra {

// "jan09_audit.xlsx" (the table's name, raw.raw's audits of a month too).
std::string auditWorkbookName(const MonthAudit& audit);
// Writes the workbook at `path`. Throws WorkbookError naming the file.
void writeAuditWorkbook(const MonthAudit& audit, const std::string& path);

}  // namespace tevra
