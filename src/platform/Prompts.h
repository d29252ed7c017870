#pragma once

#include <QString>
#include <optional>

namespace qm {

// A text the user is asked to type in the program's one input dialog.
struct InputRequest {
    QString caption;
    QString label;
    bool masked = true; // shown as "*" unless the caller says otherwise
    QString startText;
};

// A server certificate that did not verify, put to the user.
struct CertificateQuestion {
    QString host;
    int port = 0;
    QString problems; // what is wrong with the certificate, in plain words
    QString question; // the closing question, e.g. "Do you wish to proceed?"
};

// The only way the engine talks to the user. The windows answer with message
// boxes and dialogs; tests answer from a script. Every call is made on the
// main thread.
class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void beep() = 0;
    virtual void error(const QString& text) = 0;       // error box, OK
    virtual void information(const QString& text) = 0; // information box, OK
    virtual void warning(const QString& text) = 0;     // warning box, OK
    virtual bool confirm(const QString& text) = 0;     // Yes / No
    // Yes / No where Yes could do harm: a warning whose answer at a mere
    // Enter is No.
    virtual bool confirmRisky(const QString& text) { return confirm(text); }
    // Yes / No with a check box (`checkText`, "Don't ask me this again");
    // `dontAskAgain` receives the state of the box.
    virtual bool confirmWithOptOut(const QString& text, const QString& checkText,
                                   bool* dontAskAgain) = 0;
    // The input dialog: the typed text on OK, nothing on Cancel.
    virtual std::optional<QString> input(const InputRequest& request) = 0;
    // Yes continues with the certificate, No fails the connection.
    virtual bool acceptCertificate(const CertificateQuestion& question) = 0;
};

} // namespace qm
