/*
 * Turns the command line's period and row texts into a checked selection, and shows the run that
 * follows. Before the run, the texts are parsed and the task rows ticked; a bad text becomes one
 * message on stderr. During the run, critical messages are printed at once and remembered for the
 * exit code, while other messages are collected. The closing print writes the table and then what
 * was collected, so it belongs after the run.
 */
#include "cli/task_run_output.h"

#include "core/text.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace tevra::cli {

namespace {

// A row number of digits only: "8x" or " 8" is no row. Throws on anything else.
int rowNumber(const std::string& text) {
    // std::stoi alone would read "8x" as 8 and skip the blank in " 8".
    if (text.empty() || !allDigits(text)) {
        throw std::invalid_argument(text);
    }
    // A number too long for an int throws here as well; parseRows catches it and names the piece.
    return std::stoi(text);
}

}  // namespace

void CliRunnerView::showProgress(const std::string& panel1, const std::string& panel2) {
    // An empty second panel means that no step is under way, so the live line is taken off.
    if (panel2.empty()) {
        progress_.erase();
    } else {
        progress_.step(panel1 + "  " + panel2);
    }
}

void CliRunnerView::showMessage(MessageIcon icon, const std::string&, const std::string& text) {
    if (icon == MessageIcon::Critical) {
        showedCritical_ = true;
        progress_.erase();
        std::cerr << text << std::endl;
    } else {
        information_.push_back(text);
    }
}

void CliRunnerView::openFile(const std::string& path) { information_.push_back("CUG Report written to " + path); }

void CliRunnerView::printOutcome(const TaskList& tasks) const {
    progress_.erase();
    std::cout << "Row\tTask\tStatus\tStart Time\tDuration\n";
    for (int number = 1; number <= tasks.size(); ++number) {
        const TaskRow& row = tasks.row(number);
        std::cout << number << '\t' << row.caption << '\t' << taskStatusCaption(row.status) << '\t' << row.startTime
                  << '\t' << row.duration << '\n';
    }
    for (const std::string& text : information_) std::cout << text << '\n';
    std::cout.flush();
}

std::set<int> parseRows(const std::string& text, int rowCount) {
    // A run of no task is no run: the empty text is refused like ",,".
    if (text.empty()) throw std::invalid_argument("--tasks: the empty text names no row");
    // A set, so overlapping pieces such as "1-3,2" name a row once.
    std::set<int> rows;
    std::stringstream pieces(text);
    std::string piece;
    // "1," gives the single piece "1", while ",," gives empty pieces, which rowNumber refuses.
    while (std::getline(pieces, piece, ',')) {
        std::size_t dash = piece.find('-');
        int first = 0, last = 0;
        try {
            // Without a dash the whole piece is taken. "-3" fails on its empty first half, "1-2-3"
            // on the second half "2-3".
            first = rowNumber(piece.substr(0, dash));
            last = dash == std::string::npos ? first : rowNumber(piece.substr(dash + 1));
        } catch (const std::exception&) {
            throw std::invalid_argument("--tasks: '" + piece + "' is not a row number or a range such as 1-8");
        }
        if (first < 1 || last > rowCount || first > last) {
            throw std::invalid_argument("--tasks: '" + piece + "' is outside the rows 1 to " +
                                        std::to_string(rowCount));
        }
        // The check above keeps first and last within 1 and rowCount, so no row outside the list
        // gets in.
        for (int row = first; row <= last; ++row) rows.insert(row);
    }
    return rows;
}

bool choosePeriodAndTasks(const std::string& month, const std::string& year, const std::optional<std::string>& tasks,
                          PeriodSelection& period, TaskList& rows) {
    try {
        period = choosePeriod(month, year);
        // The years the window's list offers.
        std::vector<std::string> years = yearItems(systemClock()().year);
        if (std::find(years.begin(), years.end(), year) == years.end()) {
            throw std::invalid_argument("--year: '" + year + "' is not one of the years " + years.front() + " to " +
                                        years.back());
        }
        if (!tasks) return true;
        std::set<int> ticked = parseRows(*tasks, rows.size());
        // Each row is set, not only the named ones: "1,3" also unticks row 2. The text has been
        // parsed in full by then, so a bad piece leaves the ticks untouched.
        for (int row = 1; row <= rows.size(); ++row) rows.row(row).ticked = ticked.count(row) > 0;
    } catch (const std::invalid_argument& bad) {
        std::cerr << bad.what() << std::endl;
        return false;
    }
    return true;
}

}  // namespace tevra::cli
