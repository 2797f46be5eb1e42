/*
 * Lets the user audit one month of call records and look into its flagged days. The window starts
 * an audit on a worker, which reads over connections of its own and touches no widget directly:
 * its status texts and results come back as closures posted through the run's bridge. A completed
 * audit is written to a workbook, then kept in audit_ and spread over the labels, the chart and
 * the day table. A click on a day starts a second kind of run, which lists that day's calls from
 * the kept audit. Both kinds share run_, so one goes on at a time, and both end in onRunFinished,
 * which gives the controls back.
 */
#include "audit/window/audit_window.h"

#include "audit/audit_workbook.h"
#include "audit/chart_colours.h"
#include "cdrtables/window/chosen_period.h"
#include "platform/work_folder.h"
#include "platform/workbook.h"
#include "session/session.h"
#include "session/statement_mode.h"
#include "ui/colours.h"
#include "ui/message_box.h"
#include "ui/stop_cancel.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QValueAxis>

#include <algorithm>

namespace tevra::ui {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Only for display. An empty exchange is a real key of the audit, so lookups must use the raw text
// and not "(none)".
QString exchangeText(const std::string& exchange) { return exchange.empty() ? "(none)" : qText(exchange); }

void fillList(QComboBox* list, const std::vector<std::string>& items) {
    for (const std::string& item : items) list->addItem(qText(item));
}

QTableView* makeTable(QWidget* parent, QStandardItemModel* model, const char* name) {
    auto* table = new QTableView(parent);
    table->setObjectName(name);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The order must match the captions given to days_ and the order in which showAudit builds a row;
// the click handler finds its cells by these numbers.
enum DayColumn { ExchangeColumn, DayNumberColumn, CallsColumn, MinutesColumn, UnitsColumn, FlaggedColumn };

bool isDark(const QColor& colour) { return colour.lightnessF() < 0.5; }

// The chart takes the palette's side, the empty one before the first audit too: a
// light chart would stand out as a white block on a dark desktop.
QChart* paletteChart(const QPalette& palette) {
    // Made without a parent: the QChartView it is handed to takes ownership.
    auto* chart = new QChart;
    // The theme brings a background of its own, so the palette's brush has to be set after it.
    chart->setTheme(isDark(palette.color(QPalette::Base)) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart->setBackgroundBrush(palette.color(QPalette::Base));
    return chart;
}

}  // namespace

// The audit's face on the worker: progress goes to the summary line; Stop is the run's.
class mdiAudit::View : public RunView {
public:
    View(mdiAudit& window, WorkerRun& run) : window_(window), run_(run) {}
    void setStatus(const std::string& text) override {
        // An empty status leaves the last text standing instead of showing a bare " ...".
        if (text.empty()) return;
        // The label pointer and the text are captured by value, since the closure runs after this
        // call has returned.
        run_.bridge().post([label = window_.lblSummary, text] { label->setText(qText(text) + " ..."); });
    }
    // The audit shows no message of its own: its failure is its outcome's.
    void showMessage(MessageIcon, const std::string&, const std::string&) override {}
    bool stopRequested() const override { return run_.stopRequested(); }

private:
    mdiAudit& window_;
    WorkerRun& run_;
};

mdiAudit::mdiAudit(QWidget* parent) : mdiAudit(systemClock(), parent) {}

// The clock supplies the list of years and the default period, so a caller can fix the date the
// window opens with.
mdiAudit::mdiAudit(const Clock& clock, QWidget* parent)
    : RunWindow(QStringLiteral("mdiAudit"), QStringLiteral("Month Audit"), parent) {
    holdRun(run_);
    auto* line = new QHBoxLayout;
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo2 = new QComboBox(this);
    Combo2->setObjectName("Combo2");
    cmdGo = new QPushButton("Audit", this);
    cmdGo->setObjectName("cmdGo");
    cmdGo->setMinimumWidth(110);
    line->addWidget(new QLabel("CDR Month", this));
    line->addWidget(Combo1);
    line->addWidget(new QLabel("CDR Year", this));
    line->addWidget(Combo2);
    line->addStretch(1);
    line->addWidget(cmdGo);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName("lblSummary");
    lblSummary->setWordWrap(true);
    lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The verdict and the workbook's path stand under the month, outside the summary's
    // scrolling, so that a small screen shows them at once.
    lblVerdict = new QLabel(this);
    lblVerdict->setObjectName("lblVerdict");
    lblVerdict->setWordWrap(true);
    lblVerdict->setTextInteractionFlags(Qt::TextSelectableByMouse);

    chart_ = new QChartView(paletteChart(palette()), this);
    chart_->setObjectName("chartDays");
    chart_->setRenderHint(QPainter::Antialiasing);
    chart_->setMinimumHeight(220);

    days_ = new QStandardItemModel(0, 6, this);
    days_->setHorizontalHeaderLabels({"Exchange", "Day", "Calls", "Minutes", "Units", "Flagged"});
    lvDays = makeTable(this, days_, "lvDays");
    // Before a run the columns fit their captions, so that all of them show.
    lvDays->resizeColumnsToContents();
    // No columns yet: showCalls sets them from the headings that come with each list.
    calls_ = new QStandardItemModel(0, 0, this);
    lvCalls = makeTable(this, calls_, "lvCalls");
    lblCalls = new QLabel("Click a flagged day to list its calls.", this);
    lblCalls->setObjectName("lblCalls");
    auto* callsBox = new QWidget(this);
    auto* callsLayout = new QVBoxLayout(callsBox);
    callsLayout->setContentsMargins(0, 0, 0, 0);
    callsLayout->addWidget(lblCalls);
    callsLayout->addWidget(lvCalls, 1);

    auto* tables = new QSplitter(Qt::Horizontal, this);
    tables->addWidget(lvDays);
    tables->addWidget(callsBox);
    // The summary scrolls when the window is small.
    auto* summary = new QScrollArea(this);
    summary->setWidget(lblSummary);
    // The label follows the width of the scroll area, so its word wrap works and only the height
    // scrolls.
    summary->setWidgetResizable(true);
    summary->setFrameShape(QFrame::NoFrame);
    summary->setMinimumWidth(200);
    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(summary);
    top->addWidget(chart_);
    top->setStretchFactor(0, 2);
    top->setStretchFactor(1, 5);
    // These sizes are the starting split; the stretch factors above share out the space when the
    // window is resized later.
    top->setSizes({250, 650});
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(tables);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({320, 200});

    body()->addLayout(line);
    body()->addWidget(lblVerdict);
    body()->addWidget(split, 1);

    fillList(Combo1, monthItems());
    fillList(Combo2, yearItems(clock().year));
    // A period already chosen goes before the clock's default. Both lists must be filled by now,
    // because setCurrentText on a list that can't be edited only selects an entry that exists; a
    // year outside the list leaves the selection as it was.
    const PeriodSelection chosen = chosenPeriod().value_or(defaultPeriod(clock()));
    Combo1->setCurrentText(qText(chosen.monthText()));
    Combo2->setCurrentText(qText(chosen.yearText()));

    // The view holds references to this window and to run_. As run_ is declared after view_, it is
    // destroyed first, so the worker has ended before the view goes.
    view_ = std::make_unique<View>(*this, run_);
    connect(cmdGo, &QPushButton::clicked, this, &mdiAudit::onCommand);
    connect(&run_, &WorkerRun::finished, this, &mdiAudit::onRunFinished);
    // Any row of the table lists its day, flagged or not. The exchange comes from the item's data,
    // where showAudit put the raw key, because the cell may read "(none)".
    connect(lvDays, &QTableView::clicked, this, [this](const QModelIndex& index) {
        showDay(days_->item(index.row(), ExchangeColumn)->data().toString().toStdString(),
                days_->item(index.row(), DayNumberColumn)->text().toInt());
    });
    resize(900, 560);
}

// Defined here, where View is a complete type, as the unique_ptr to it requires.
mdiAudit::~mdiAudit() = default;

// One button for both roles: while an audit or a day list runs, a click only asks it to stop and
// returns at once. The caption changes back when the run has really ended, in onRunFinished.
void mdiAudit::onCommand() {
    if (run_.running()) {
        run_.requestStop();
        return;
    }
    startAudit();
}

// Everything the run needs from the widgets and the session is read here, before the worker
// starts, and handed over as copies. Without a connection nothing has been changed yet, so the
// early return has nothing to undo.
void mdiAudit::startAudit() {
    if (!session().connected()) {
        messageBox(this, MessageIcon::Critical, QString(), "Not connected to a server.");
        return;
    }
    AuditOptions options;
    options.period = choosePeriod(Combo1->currentText().toStdString(), Combo2->currentText().toStdString());
    options.ledgerFolder = workPath("extraction-ledger").string();
    // What is changed from here to the cursor is undone in onRunFinished, whichever way the run
    // ends.
    cmdGo->setText("Stop");
    Combo1->setEnabled(false);
    Combo2->setEnabled(false);
    setCursor(Qt::BusyCursor);
    const SignIn signIn = session().signIn();
    // Set anew for each run: startDayList puts an empty handler here, so that the summary of the
    // audit on show is not overwritten.
    run_.setNoAnswer([this] { lblSummary->setText(kServerDoesNotAnswer); });
    run_.start([this, options, signIn] {
        AuditResult result;
        try {
            // The audit gets two connections, each with its own statement mode. The mode objects
            // are declared after the connections, so they are destroyed before them.
            std::shared_ptr<DbConnection> connection = run_.openRunConnection(signIn);
            std::shared_ptr<DbConnection> second = run_.openRunConnection(signIn);
            StatementSqlMode sqlMode(*connection);
            StatementSqlMode secondSqlMode(*second);
            result = runMonthAudit(*connection, options, *view_, second.get());
        } catch (const std::exception& error) {
            // A failed connection and a failed audit both become a Failed outcome here, so the
            // switch below is the single place that decides what is shown.
            result.outcome = {RunOutcome::Failed, error.what()};
        }
        switch (result.outcome.kind()) {
        case RunOutcome::Completed:
            showWritten(result.audit);
            break;
        case RunOutcome::Cancelled:
            // Only the two labels change. The chart, the tables and audit_ keep the previous
            // audit, whose days can still be clicked.
            run_.bridge().post([this, text = result.outcome.text()] {
                lblSummary->setText(qText(text));
                lblVerdict->clear();
            });
            break;
        case RunOutcome::Failed:
            showFailure(result.outcome.text());
            break;
        }
    });
}

// A workbook that can't be written does not lose the audit: the error's text takes the place of
// the path in the "Workbook:" line and the results are shown all the same.
void mdiAudit::showWritten(const MonthAudit& audit) {
    std::string path = workPath(auditWorkbookName(audit)).string();
    std::string written = path;
    try {
        ensureWorkFolder();
        writeAuditWorkbook(audit, path);
    } catch (const std::exception& error) {
        written = error.what();
    }
    // The audit and the text are copied into the closure, as both are gone from the worker's stack
    // by the time it runs.
    run_.bridge().post([this, audit, written] { showAudit(audit, written); });
}

// No box stops the run: the failure is shown once the run has ended.
void mdiAudit::showFailure(const std::string& text) {
    sayAtEndFromRun(MessageIcon::Critical, std::string(), text);
    run_.bridge().post([this] {
        lblSummary->clear();
        lblVerdict->clear();
    });
}

// Ends audits and day lists alike. The controls are restored before the run's messages are shown,
// and runFinished goes out last, so its listeners find the window ready for another run.
void mdiAudit::onRunFinished() {
    unsetCursor();
    cmdGo->setText("Audit");
    Combo1->setEnabled(true);
    Combo2->setEnabled(true);
    showWhatTheRunSaid();
    emit runFinished();
}

void mdiAudit::showAudit(const MonthAudit& audit, const std::string& workbook) {
    // From here on showDay accepts clicks; the day list is drawn up from this copy.
    audit_ = audit;
    // The command's summary without its column padding, which only a fixed font keeps.
    QStringList lines;
    // The pattern is a colon and at least two blanks, so "Calls:     120" becomes "Calls: 120",
    // while a colon with a single blank is left alone.
    for (const std::string& line : audit.summaryLines()) lines << qText(line).replace(QRegularExpression(":  +"), ": ");
    // takeLast also removes the verdict from the lines, so it must come before the join below or
    // the verdict would show twice. It needs at least one summary line.
    lblVerdict->setText(lines.takeLast() + '\n' + "Workbook: " + qText(workbook));
    lblSummary->setText(lines.join('\n'));
    drawChart(audit);
    // Removing the rows keeps the column captions, which clear() would drop too.
    days_->removeRows(0, days_->rowCount());
    const QColor flagged = readableOn(palette().color(QPalette::Base), QColor(Qt::red), QColor(255, 110, 110));
    for (const ExchangeDay& day : audit.days) {
        QList<QStandardItem*> row;
        row << new QStandardItem(exchangeText(day.exchange)) << new QStandardItem(QString::number(day.day))
            << new QStandardItem(QString::number(day.calls)) << new QStandardItem(QString::number(day.minutes, 'f', 1))
            << new QStandardItem(QString::number(day.units))
            << new QStandardItem(day.missing ? "missing day" : QString());
        // The raw exchange for the click handler, empty where the cell shows "(none)".
        row[ExchangeColumn]->setData(qText(day.exchange));
        if (day.missing)
            for (QStandardItem* item : row) item->setForeground(flagged);
        days_->appendRow(row);
    }
    lvDays->resizeColumnsToContents();
}

// Builds a complete new chart and swaps it in at the end, so no series, axis or click connection
// of the previous audit is left over.
void mdiAudit::drawChart(const MonthAudit& audit) {
    auto* chart = paletteChart(palette());
    // Each exchange a colour of its own on the palette's side.
    const bool dark = isDark(palette().color(QPalette::Base));
    const QColor flaggedBorder = readableOn(chart->backgroundBrush().color(), QColor(Qt::red), QColor(255, 110, 110));
    std::size_t next = 0;
    chart->setTitle(qText("Calls per day, " + audit.period.text()));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* days = new QValueAxis(chart);
    days->setRange(1, audit.daysInMonth);
    // At most 11 ticks: a month of 31 days gets one every (31 - 1) / 10 = 3 days, at 1, 4, 7 and
    // so on to 31. In shorter months the ticks fall between days and the labels show whole
    // numbers.
    days->setTickCount(std::min(audit.daysInMonth, 11));
    days->setLabelFormat("%d");
    days->setTitleText("Day");
    auto* calls = new QValueAxis(chart);
    calls->setLabelFormat("%d");
    calls->setTitleText("Calls");
    chart->addAxis(days, Qt::AlignBottom);
    chart->addAxis(calls, Qt::AlignLeft);
    // Starts at 1 so that a month without calls still gets an axis with some height, 0 to 1.1.
    int64_t most = 1;
    for (const std::string& exchange : audit.exchanges) {
        auto* line = new QLineSeries(chart);
        line->setName(exchangeText(exchange));
        const QColor colour = QColor::fromRgb(chartColour(next++, dark));
        // Created at the first flagged day, so an exchange without one adds no "flagged" entry to
        // the legend.
        QScatterSeries* marks = nullptr;
        for (const ExchangeDay& day : audit.days) {
            if (day.exchange != exchange) continue;
            most = std::max(most, day.calls);
            // A flagged day stays a point of the line as well; the mark is laid over it at the
            // same place.
            line->append(day.day, static_cast<double>(day.calls));
            if (!day.missing) continue;
            if (!marks) {
                marks = new QScatterSeries(chart);
                marks->setName(exchangeText(exchange) + " flagged");
                marks->setMarkerSize(12);
            }
            marks->append(day.day, static_cast<double>(day.calls));
        }
        for (QXYSeries* series : {static_cast<QXYSeries*>(line), static_cast<QXYSeries*>(marks)}) {
            if (!series) continue;
            // A series must belong to the chart before an axis can be attached to it. The line is
            // added first, so the marks are drawn on top.
            chart->addSeries(series);
            series->attachAxis(days);
            series->attachAxis(calls);
            // Set after adding, so that the theme's colours do not take their place.
            series->setColor(colour);
        }
        if (marks) marks->setBorderColor(flaggedBorder);
        // The exchange is captured by value because the click comes long after this loop. The
        // point's x is the day as a double, and rounding turns 12.0 back into day 12.
        if (marks)
            connect(marks, &QScatterSeries::clicked, this,
                    [this, exchange](const QPointF& point) { showDay(exchange, qRound(point.x())); });
    }
    // A tenth of headroom keeps the highest point off the upper edge: 200 calls give an axis up to
    // 220.
    calls->setRange(0, static_cast<double>(most) * 1.1);
    // setChart hands the previous chart back to the caller, so it has to be deleted here.
    QChart* old = chart_->chart();
    chart_->setChart(chart);
    delete old;
}

// Ignored before the first completed audit and while a run goes on, since run_ carries one job at
// a time.
void mdiAudit::showDay(const std::string& exchange, int day) {
    if (!audit_ || run_.running()) return;
    startDayList(exchange, day);
}

void mdiAudit::startDayList(const std::string& exchange, int day) {
    const SignIn signIn = session().signIn();
    // The worker gets a copy and never reads audit_, which belongs to the window's thread.
    const MonthAudit audit = *audit_;
    setCursor(Qt::BusyCursor);
    cmdGo->setText("Stop");
    run_.setNoAnswer({});
    run_.start([this, signIn, audit, exchange, day] {
        try {
            std::shared_ptr<DbConnection> connection = run_.openRunConnection(signIn);
            StatementSqlMode sqlMode(*connection);
            AuditCheck calls = callsOfDay(*connection, audit, exchange, day);
            run_.bridge().post([this, calls] { showCalls(calls); });
        } catch (const std::exception& error) {
            // The list shown before stays in place when this one fails.
            sayAtEndFromRun(MessageIcon::Critical, std::string(), error.what());
        }
    });
}

void mdiAudit::showCalls(const AuditCheck& calls) {
    lblCalls->setText(qText(calls.title + ": " + std::to_string(calls.count) +
                            (calls.count >= kListedRows ? " (the first " + std::to_string(kListedRows) + ")" : "")));
    // Unlike the day table, this one may change its columns from list to list, so headings and
    // rows both go. The new headings must be set after this call, which would wipe them.
    calls_->clear();
    QStringList headings;
    for (const std::string& heading : calls.headings) headings << qText(heading);
    calls_->setHorizontalHeaderLabels(headings);
    for (const std::vector<std::string>& fields : calls.rows) {
        QList<QStandardItem*> row;
        for (const std::string& field : fields) row << new QStandardItem(qText(field));
        calls_->appendRow(row);
    }
    lvCalls->resizeColumnsToContents();
}

}  // namespace tevra::ui
