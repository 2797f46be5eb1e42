/*
 * Lets a user choose how the connection to a server is encrypted and which certificate files go
 * with it. The button holds the current choice; a click opens a modal dialog filled from it, and
 * only an accepted dialog writes its values back, which also renews the tooltip. The dialog stores
 * no options of its own: they are read from its widgets on demand, once to check them before it
 * closes and again by the button afterwards.
 */
#include "ui/tls_options_dialog.h"

#include "ui/message_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tevra::ui {
namespace {

// The order of the entries in the combo box. Selection goes by the mode's name and not by its
// position, so the order can change freely, but a mode missing here would have no entry to select.
constexpr TlsMode kModes[] = {TlsMode::Off, TlsMode::Preferred, TlsMode::Required, TlsMode::VerifyCa,
                              TlsMode::VerifyIdentity};

QString modeCaption(TlsMode mode) {
    switch (mode) {
    case TlsMode::Off:
        return QStringLiteral("Off: never encrypted");
    case TlsMode::Preferred:
        return QStringLiteral("Preferred: encrypted when the server offers it");
    case TlsMode::Required:
        return QStringLiteral("Required: encrypted, certificate not checked");
    case TlsMode::VerifyCa:
        return QStringLiteral("Verify CA: certificate signed by the CA file");
    case TlsMode::VerifyIdentity:
        return QStringLiteral("Verify identity: certificate for the host");
    }
    // Reached only by a value without a case above; with no default branch, a compiler can warn
    // about a new enumerator left out.
    return {};
}

}  // namespace

TlsOptionsDialog::TlsOptionsDialog(const QString& server, const TlsOptions& options, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmTlsOptions"));
    setWindowTitle(server + QStringLiteral(" Connection"));
    auto* form = new QFormLayout;
    cboMode_ = new QComboBox(this);
    cboMode_->setObjectName(QStringLiteral("cboTlsMode"));
    // Each entry carries its mode's name as data, which options() parses back, so tlsModeName()
    // and parseTlsMode() must agree on the names.
    for (TlsMode mode : kModes) cboMode_->addItem(modeCaption(mode), QString::fromLatin1(tlsModeName(mode)));
    cboMode_->setCurrentIndex(cboMode_->findData(QString::fromLatin1(tlsModeName(options.mode))));
    form->addRow(QStringLiteral("TLS"), cboMode_);
    txtCa_ = addFileRow(form, "txtTlsCa", QStringLiteral("CA File"), options.caFile);
    txtCert_ = addFileRow(form, "txtTlsCert", QStringLiteral("Certificate"), options.certFile);
    txtKey_ = addFileRow(form, "txtTlsKey", QStringLiteral("Key"), options.keyFile);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TlsOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QLineEdit* TlsOptionsDialog::addFileRow(QFormLayout* form, const char* name, const QString& label,
                                        const std::string& file) {
    auto* row = new QHBoxLayout;
    auto* box = new QLineEdit(QString::fromStdString(file), this);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(260);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("…"));
    // The label is captured by copy because the reference parameter may be gone by the time of a
    // click. Cancelling the file dialog returns an empty name, which leaves the path in the box as
    // it was.
    connect(browse, &QToolButton::clicked, this, [this, box, label] {
        const QString chosen = QFileDialog::getOpenFileName(this, label, box->text());
        if (!chosen.isEmpty()) box->setText(chosen);
    });
    row->addWidget(box, 1);
    row->addWidget(browse);
    form->addRow(label, row);
    return box;
}

TlsOptions TlsOptionsDialog::options() const {
    TlsOptions options;
    // A name that cannot be parsed falls back to Preferred.
    options.mode = parseTlsMode(cboMode_->currentData().toString().toStdString()).value_or(TlsMode::Preferred);
    // Spaces around a pasted path are dropped, so a box holding only spaces counts as empty.
    options.caFile = txtCa_->text().trimmed().toStdString();
    options.certFile = txtCert_->text().trimmed().toStdString();
    options.keyFile = txtKey_->text().trimmed().toStdString();
    return options;
}

void TlsOptionsDialog::accept() {
    const std::string problem = tlsOptionsProblem(options());
    if (!problem.empty()) {
        messageBox(this, MessageIcon::Critical, QString(), QString::fromStdString(problem));
        // Returning without the base call keeps the dialog open with its entries, ready to be
        // corrected.
        return;
    }
    QDialog::accept();
}

TlsOptionsButton::TlsOptionsButton(const QString& server, QWidget* parent)
    : QPushButton(QStringLiteral("Options…"), parent), server_(server) {
    setObjectName(QStringLiteral("cmdOptions"));
    setAutoDefault(false);
    // Gives the tooltip its text from default options before a caller sets any.
    setOptions({});
    connect(this, &QPushButton::clicked, this, &TlsOptionsButton::choose);
}

void TlsOptionsButton::setOptions(const TlsOptions& options) {
    options_ = options;
    setToolTip(QStringLiteral("TLS to the %1: %2").arg(server_, QString::fromLatin1(tlsModeName(options.mode))));
}

void TlsOptionsButton::choose() {
    TlsOptionsDialog dialog(server_, options_, this);
    // The dialog lives on the stack past exec(), so its widgets can still be read here.
    if (dialog.exec() == QDialog::Accepted) setOptions(dialog.options());
}

}  // namespace tevra::ui
