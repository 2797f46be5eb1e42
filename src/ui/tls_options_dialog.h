#pragma once
// The TLS choice of a server's sign-in, kept behind an "Options…" button so that the
// login frames keep their three boxes: the mode and the CA, certificate and key files.

#include "session/tls_options.h"

#include <QDialog>
#include <QPushButton>

class QComboBox;
class QFormLayout;
class QLineEdit;

namespace tevra::ui {

class TlsOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // `server` names the server in the title ("MySQL Server", "CUG Server").
    TlsOptionsDialog(const QString& server, const TlsOptions& options, QWidget* parent = nullptr);
    TlsOptions options() const;
    // OK takes the options only when they can be used (verify-ca has its CA file).
    void accept() override;

private:
    QLineEdit* addFileRow(QFormLayout* form, const char* name, const QString& label, const std::string& file);

    QComboBox* cboMode_;
    QLineEdit* txtCa_;
    QLineEdit* txtCert_;
    QLineEdit* txtKey_;
};

// "Options…": holds the choice, shows it in its tooltip and opens the dialog to change it.
class TlsOptionsButton : public QPushButton {
    Q_OBJECT
public:
    TlsOptionsButton(const QString& server, QWidget* parent = nullptr);
    const TlsOptions& options() const { return options_; }
    void setOptions(const TlsOptions& options);

private:
    void choose();

    QString server_;
    TlsOptions options_;
};

}  // namespace tevra::ui
