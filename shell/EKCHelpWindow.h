#pragma once

// The client's help window: the user guide shown inside the client, opened at
// a topic, with the guide's topics listed and found by a keyword.

#include <QString>
#include <QWidget>

#include <string>

class QLineEdit;
class QListWidget;
class QTextBrowser;

// A window of its own beside the main window. It shows one guide file, read
// whole when it is first asked for; the guide's links lead only to its own
// topics, and it loads nothing from outside (no pictures, no addresses).
// Escape closes it.
class TfmHelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TfmHelpWindow(QWidget *parent = nullptr);

    // Shows the guide at the topic, the contents for an empty or unknown
    // one, and brings the window to the front. False, with the window left
    // as it was, when the file cannot be read.
    bool ShowGuide(const std::string &file, const std::string &topic);
    // Puts the focus into the keyword edit, its text selected.
    void FocusKeyword();
    // The topic shown last; empty for the contents.
    const std::string &Topic() const { return FTopic; }

    QLineEdit *edKeyword = nullptr;
    QListWidget *lbTopics = nullptr;
    QTextBrowser *Browser = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The topics of the guide: each heading that carries an anchor.
    void ListTopics();
    void GoToTopic(const std::string &topic);
    // Shows the topics whose title holds the keyword.
    void FilterTopics(const QString &keyword);
    // Enter in the keyword edit: the first topic shown.
    void OpenFirstTopic();

    std::string FFile;
    std::string FTopic;
};
