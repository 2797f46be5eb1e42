#include "cdrtables/window/cdrsel_window.h"

#include "platform/work_folder.h"
#include "session/db.h"
#include "session/session.h"
#include "ui/message_box.h"
#include "ui/path_box.h"
#include "ui/run_progress.h"
#include "ui/show_file.h"
#include "ui/stop_cancel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace tevra::ui {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// runFinished: the listing has ended and its messages have been answered.
mdiCDRSEL::mdiCDRSEL(QWidget* parent) : RunWindow("mdiCDRSEL", "Select CDR", parent) {
    holdRun(worker_);
    buildControls();
    setFixedSize(560, 380);
    connect(progress_, &RunProgress::stopClicked, &worker_, &WorkerRun::requestStop);
    connect(&worker_, &WorkerRun::finished, this, [this] {
        Command1->setEnabled(true);
        unsetCursor();
        // A listing ended by Stop says so beside its bar; the month it stopped in has
        // the line "Query execution was interrupted" at its place in the report, and
        // the cancelled statement is no failure to report.
        const bool stopped = worker_.stopRequested();
        progress_->finish(stopped ? RunOutcome::Cancelled : result_ ? result_->outcome.kind() : RunOutcome::Failed);
        if (result_ && !stopped) showOutcome(*result_);
        result_.reset();
        emit runFinished();
    });
    Load();
}

mdiCDRSEL::~mdiCDRSEL() = default;

void mdiCDRSEL::buildControls() {
    auto* columns = new QHBoxLayout;
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setHeaderLabels({"Months"});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    columns->addWidget(ListView1, 2);

    auto* choices = new QFormLayout;
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    choices->addRow("EXG", Combo1);

    auto* number = new QHBoxLayout;
    Text3 = new QLineEdit(this);
    Text3->setObjectName("Text3");
    Text3->setReadOnly(true);
    Text3->setMaximumWidth(70);
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setAlignment(Qt::AlignRight);
    Text1->setMaxLength(static_cast<int>(kUnchosenNumberLength));
    // Only digits can be typed; a leading zero is taken away as it comes.
    Text1->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Text1));
    number->addWidget(Text3);
    number->addWidget(Text1, 1);
    choices->addRow("DN", number);

    Text2 = new QLineEdit(qText(workPath(kDefaultListingPath).string()), this);
    Text2->setObjectName("Text2");
    fitPathBox(Text2, 300);
    choices->addRow("O/P File ", Text2);

    Option1 = new QRadioButton("All Calls", this);
    Option1->setObjectName("Option1");
    Option2 = new QRadioButton("STD Only", this);
    Option2->setObjectName("Option2");
    Option2->setChecked(true);
    auto* calls = new QHBoxLayout;
    calls->addWidget(Option1);
    calls->addWidget(Option2);
    calls->addStretch(1);
    choices->addRow(calls);

    Command1 = new QPushButton("Get CDR", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command1->setMinimumWidth(110);
    auto* right = new QVBoxLayout;
    right->addLayout(choices);
    right->addStretch(1);
    right->addWidget(Command1, 0, Qt::AlignRight);
    columns->addLayout(right, 3);
    body()->addLayout(columns, 1);
    // The server gives no count of the calls it looks through: a busy bar.
    progress_ = new RunProgress(this);
    body()->addWidget(progress_);

    connect(Combo1, &QComboBox::currentIndexChanged, this, &mdiCDRSEL::onExchangeChosen);
    connect(Text1, &QLineEdit::textChanged, this, &mdiCDRSEL::onNumberChanged);
    connect(Command1, &QPushButton::clicked, this, &mdiCDRSEL::onGetCdr);
}

// A failing list stays empty and the window still opens; before any sign-in there is
// nothing to ask.
void mdiCDRSEL::Load() {
    if (!session().connection().isOpen()) return;
    try {
        for (const std::string& entry : loadExchangeEntries(session().connection())) Combo1->addItem(qText(entry));
    } catch (const std::exception&) {
        Combo1->clear();
    }
    std::vector<std::string> names;
    // A separate try, so that a failed exchange list does not keep the months from loading.
    try {
        names = cdrTableNames(session().connection());
    } catch (const std::exception&) {
        names.clear();
    }
    const QIcon table = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    for (const MonthTable& month : monthTables(names)) {
        // months_ and the rows of ListView1 grow together in the same order. request finds a
        // ticked month by its row number, so sorting or removing rows in only one of them would
        // list the wrong months.
        months_.push_back(month);
        auto* item = new QTreeWidgetItem(ListView1, {qText(month.name())});
        item->setIcon(0, table);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void mdiCDRSEL::onExchangeChosen(int index) {
    // Index -1 means that nothing is selected, as after clear; the empty entry then also empties
    // the area code field.
    exchange_ = index < 0 ? ExchangeEntry{} : splitExchangeEntry(Combo1->itemText(index).toStdString());
    Text3->setText(qText(exchange_.areaCode));
    const int length = static_cast<int>(index < 0 ? kUnchosenNumberLength : numberMaxLength(exchange_.areaCode));
    // A shorter limit stops further typing only: a number typed already stays as it is
    // (QLineEdit would cut it to another subscriber's number), and "Get CDR" refuses it.
    Text1->setMaxLength(std::max(length, static_cast<int>(Text1->text().size())));
}

// Covers pasted and programmatic text as well as typing. setText raises textChanged again, and the
// comparison ends the repetition once the kept digits equal the text.
void mdiCDRSEL::onNumberChanged(const QString& text) {
    const QString kept = qText(keepDirectoryDigits(text.toStdString()));
    if (kept != text) Text1->setText(kept);
}

// Reads widgets, so it must run on the window thread. The months come out in row order, and with
// none ticked the list is empty, which the listing answers with a status rather than this method.
CdrListingRequest mdiCDRSEL::request() const {
    CdrListingRequest chosen;
    chosen.exchange = exchange_;
    chosen.number = Text1->text().toStdString();
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = ListView1->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked) chosen.months.push_back(months_.at(static_cast<std::size_t>(row)));
    }
    chosen.allCalls = Option1->isChecked();
    return chosen;
}

void mdiCDRSEL::onGetCdr() {
    if (running()) return;
    try {
        ensureWorkFolder();
    } catch (const std::exception&) {
        // A report path in the work folder then fails with its own message.
    }
    auto result = std::make_shared<ListingResult>();
    result_ = result;
    Command1->setEnabled(false);
    setCursor(Qt::BusyCursor);
    progress_->start(false);
    const SignIn signIn = session().signIn();
    auto connection = std::make_shared<DbConnection>();
    worker_.startOnConnection(
        signIn,
        [result, chosen = request(), path = workPath(Text2->text().toStdString()).string()](DbConnection& connection) {
            *result = writeCdrListing(connection, chosen, path);
        },
        [result](const DbException& failure) {
            result->outcome = {RunOutcome::Failed, failure.what()};
        },
        [this, signIn, connection] { cancelRunConnection(this, signIn, connection, [] {}); }, connection);
}

void mdiCDRSEL::showOutcome(const ListingResult& result) {
    if (result.outcome != RunOutcome::Completed) {
        const bool months = result.refused == ListingInput::Months;
        messageBox(this, MessageIcon::Critical, months ? QString(kSelectOneMonthTitle) : QString(),
                   qText(result.outcome.text()));
        return;
    }
    showFileOrSayWhere(this, result.path, QStringLiteral("The listing"));
    if (!result.missingMonths.empty())
        messageBox(this, MessageIcon::Critical, QString(), qText(missingMonthsMessage(result)));
}

}  // namespace tevra::ui
