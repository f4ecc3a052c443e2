#pragma once

// The about window: the program's versions and the maker's logo.

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The about window: the client's executable and version, the server's version
// and database, asked anew from the server each time it is made, and a link
// to the user guide.
class TfmHelpAbout : public QDialog
{
    Q_OBJECT

public:
    // Makes the controls and fills them (FormCreate), "serverinfo" included.
    explicit TfmHelpAbout(QWidget *parent = nullptr);
    ~TfmHelpAbout() override;

    QFrame *panX = nullptr;
    QLabel *Image1 = nullptr;
    QLineEdit *edClientExe = nullptr;
    QLabel *lClientVer = nullptr;
    QLineEdit *edClVersion = nullptr;
    QLabel *lSrvVer = nullptr;
    QLineEdit *edSrvVersion = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *edDBInfo = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Image4 = nullptr;
    QPushButton *butCancel = nullptr;

    void FormCreate();
    // The "serverinfo" exchange into the server version and database edits;
    // a failed one leaves them empty and two spaces, without a message.
    void LoadServerInfo();
    // Closes the window and opens the user guide at its contents.
    void Edit1Click();

private:
    void CreateControls();
    // Widens the edits and the window so that every text shows whole.
    void FitTexts();
};

// Command -3: the about window, modal, released when closed.
void ShowAbout();
// Command -4: an information box with the server address and the keep-alive
// interval.
void ShowConnectionInfo();
// Command -7: an information box with the user and the session.
void ShowUserInfo();
