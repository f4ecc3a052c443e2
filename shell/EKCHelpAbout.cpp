// The about window.

#include "EKCHelpAbout.h"

#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCLogo.h"
#include "EKCMainLogic.h"
#include "EKCProgManager.h"
#include "EKPSetting.h"
#include "EKVersion.h"
#include "EKQtPlainText.h"
#include "EKRes.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// The starting client size; FitTexts may widen the window but keeps this height.
constexpr int kClientWidth = 474;
constexpr int kClientHeight = 175;

// A read-only edit that reports a click of the left button.
class TClickEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // Empty unless set; the release handler checks it before calling.
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QLineEdit::mouseReleaseEvent(e);
        // The base handler runs first to keep the usual selection behaviour; the callback fires
        // only for the left button released inside the edit, so a press dragged out of it does
        // nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick)
            OnClick();
    }
};

// A transparent picture at twice the resolution, for sharp edges on dense
// screens.
QPixmap Canvas(const QSize &size)
{
    const qreal ratio = 2.0;
    // Twice the pixels in each direction but drawn in logical units: a 44x40 size gives an 88x80
    // pixmap that still shows as 44x40.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Three small pictures under the panel: the client, the wire, the database.
QPixmap DrawClient(const QSize &size)
{
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x45, 0x55, 0x66), 1.5));
    p.setBrush(QColor(0xdd, 0xe8, 0xf4));
    p.drawRoundedRect(QRectF(4, 4, 34, 24), 3, 3);
    p.drawLine(QPointF(21, 28), QPointF(21, 34));
    p.drawLine(QPointF(13, 35), QPointF(29, 35));
    p.setBrush(QColor(0x2f, 0x80, 0xd0));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(8, 8, 12, 4));
    p.drawRect(QRectF(8, 15, 26, 3));
    p.drawRect(QRectF(8, 21, 20, 3));
    return pixmap;
}

QPixmap DrawWire(const QSize &size)
{
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 2, Qt::DashLine, Qt::RoundCap));
    // The dashed line runs along the vertical middle with 6 px margins; arrowheads are then drawn
    // at both ends.
    const qreal mid = size.height() / 2.0;
    p.drawLine(QPointF(6, mid), QPointF(size.width() - 6, mid));
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal right = size.width() - 4;
    p.drawLine(QPointF(right - 6, mid - 5), QPointF(right, mid));
    p.drawLine(QPointF(right - 6, mid + 5), QPointF(right, mid));
    p.drawLine(QPointF(10, mid - 5), QPointF(4, mid));
    p.drawLine(QPointF(10, mid + 5), QPointF(4, mid));
    return pixmap;
}

QPixmap DrawDatabase(const QSize &size)
{
    QPixmap pixmap = Canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6a, 0x4a, 0x12), 1.5));
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    const QRectF body(6, 8, 28, 24);
    p.drawRect(body);
    p.drawEllipse(QRectF(6, 28, 28, 8));
    p.setPen(Qt::NoPen);
    // Drawn without a pen over the upper half of the bottom ellipse, so the body joins the lower
    // curve without a visible line across it.
    p.drawRect(QRectF(6.75, 26, 26.5, 6));
    p.setPen(QPen(QColor(0x6a, 0x4a, 0x12), 1.5));
    p.drawEllipse(QRectF(6, 4, 28, 8));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: start at 180 degrees and sweep 180, drawing only the
    // lower half of each ellipse as a band.
    p.drawArc(QRectF(6, 14, 28, 8), 180 * 16, 180 * 16);
    p.drawArc(QRectF(6, 21, 28, 8), 180 * 16, 180 * 16);
    return pixmap;
}

QLabel *MakeLabel(QWidget *parent, const char *text, int left, int top)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    // Small enough for the caption to end before its edit begins.
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->adjustSize();
    label->move(left, top);
    return label;
}

QLabel *MakePicture(QWidget *parent, const QRect &bounds, const QPixmap &pixmap)
{
    auto *picture = new QLabel(parent);
    picture->setGeometry(bounds);
    picture->setPixmap(pixmap);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    return picture;
}

// Without a border, in the dialog's colour, read-only; "000" until filled.
template <class TEdit = QLineEdit> TEdit *MakeEdit(QWidget *parent, const QRect &bounds)
{
    // The template lets TClickEdit share the same borderless, read-only setup.
    auto *edit = new TEdit(QStringLiteral("000"), parent);
    edit->setGeometry(bounds);
    edit->setFrame(false);
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    // The edit's background takes the parent's window colour so it blends into the panel.
    palette.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    edit->setPalette(palette);
    edit->setAutoFillBackground(false);
    return edit;
}

} // namespace

TfmHelpAbout::TfmHelpAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    CreateControls();
    FormCreate();
}

TfmHelpAbout::~TfmHelpAbout() = default;

void TfmHelpAbout::CreateControls()
{
    setWindowTitle(QStringLiteral("WEK"));
    setFixedSize(kClientWidth, kClientHeight);

    panX = new QFrame(this);
    // The panel is 121 px high; the three pictures and the OK button sit in the strip below it.
    panX->setGeometry(0, 0, kClientWidth, 121);
    panX->setFrameShape(QFrame::Panel);
    panX->setFrameShadow(QFrame::Sunken);

    Image1 = MakePicture(panX, QRect(4, 4, 230, 85), DrawLogo(QSize(230, 85)));
    edClientExe = MakeEdit(panX, QRect(240, 8, 221, 21));
    edClientExe->setText(QStringLiteral("edClientExe"));
    lClientVer = MakeLabel(panX, "client version", 240, 32);
    edClVersion = MakeEdit(panX, QRect(316, 32, 77, 21));
    lSrvVer = MakeLabel(panX, "server version", 240, 56);
    edSrvVersion = MakeEdit(panX, QRect(316, 56, 77, 21));
    Label1 = MakeLabel(panX, "database", 240, 80);
    edDBInfo = MakeEdit(panX, QRect(316, 80, 141, 21));

    // The guide that ships with the client, the one address that surely
    // exists: a click opens it.
    auto *address = MakeEdit<TClickEdit>(panX, QRect(8, 92, 225, 25));
    address->setText(QString::fromStdString(ClientText(11)));
    QFont font = address->font();
    font.setPixelSize(16);
    font.setUnderline(true);
    address->setFont(font);
    address->setCursor(Qt::PointingHandCursor);
    // Shows the start of the text when it is wider than the edit.
    address->setCursorPosition(0);
    address->setAccessibleName(address->text());
    address->OnClick = [this] { Edit1Click(); };
    Edit1 = address;

    Image2 = MakePicture(this, QRect(4, 124, 44, 40), DrawClient(QSize(44, 40)));
    Image3 = MakePicture(this, QRect(120, 132, 110, 24), DrawWire(QSize(110, 24)));
    Image4 = MakePicture(this, QRect(244, 128, 40, 40), DrawDatabase(QSize(40, 40)));

    butCancel = new QPushButton(QStringLiteral("OK"), this);
    butCancel->setGeometry(404, 148, 65, 21);
    // The OK button closes through reject; no caller distinguishes the result.
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmHelpAbout::FitTexts()
{
    // The edits start after the widest caption and are as wide as their
    // texts; the window grows to hold them, never beyond the screen.
    int captions = 0;
    for (QLabel *label : {lClientVer, lSrvVer, Label1})
        captions = std::max(captions, label->sizeHint().width());
    // Edits start at 316 or after the widest caption plus 6 px. For example, a widest caption of
    // 90 px at x 240 gives 336.
    const int left = std::max(316, lClientVer->x() + captions + 6);
    const auto textWidth = [](const QLineEdit *edit) {
        // 8 px are added for the inner margins of the frameless edit.
        return edit->fontMetrics().horizontalAdvance(edit->text()) + 8;
    };
    // Starts at 461 so the window is never narrower than 474 once the 13 px margin is added back.
    int right = kClientWidth - 13;
    const auto place = [&](QLineEdit *edit, int least) {
        edit->setGeometry(left, edit->y(), std::max(least, textWidth(edit)), edit->height());
        right = std::max(right, edit->geometry().right());
    };
    place(edClVersion, 77);
    place(edSrvVersion, 77);
    place(edDBInfo, 141);
    // Only resized, so it keeps its left edge at 240.
    edClientExe->resize(std::max(221, textWidth(edClientExe)), edClientExe->height());
    right = std::max(right, edClientExe->geometry().right());
    // Its width does not enter right, so the address never widens the window.
    Edit1->resize(std::max(225, textWidth(Edit1)), Edit1->height());

    // For example, edDBInfo ending at 500 gives a width of 513; the result is then limited to the
    // screen's available width.
    int width = std::max(kClientWidth, right + 13);
    const QScreen *display = QGuiApplication::primaryScreen();
    if (display)
        width = std::min(width, display->availableGeometry().width());
    setFixedSize(width, kClientHeight);
    panX->resize(width, panX->height());
    // The 65 px button keeps a 5 px gap to the right edge at any width.
    butCancel->move(width - 70, butCancel->y());
    edClientExe->setCursorPosition(0);
    if (display)
        move(display->availableGeometry().center() - rect().center());
}

void TfmHelpAbout::FormCreate()
{
    edClVersion->setText(QStringLiteral(WEK_CLIENT_VERSION));
    LoadServerInfo();
    const QString exe = QCoreApplication::applicationFilePath();
    edClientExe->setText(exe);
    edClientExe->setToolTip(PlainToolTip(exe));
    edClientExe->setCursorPosition(0);
    // Runs last, so the widths are measured on the final texts.
    FitTexts();
}

void TfmHelpAbout::LoadServerInfo()
{
    const TEKServerInfo info = FetchServerInfo();
    edSrvVersion->setText(QString::fromStdString(info.Version));
    edDBInfo->setText(QString::fromStdString(info.DBInfoText()));
    edSrvVersion->setCursorPosition(0);
    edDBInfo->setCursorPosition(0);
}

void TfmHelpAbout::Edit1Click()
{
    // The guide opens beside the main window, which this modal window would
    // hold back: it closes first.
    reject();
    if (const auto &show = ProgramCommands().ShowHelpContents)
        QTimer::singleShot(0, qApp, show);
}

void ShowAbout()
{
    TfmHelpAbout window;
    // A parentless window on the stack, shown modally and destroyed when exec returns.
    window.exec();
}

void ShowConnectionInfo()
{
    const TEKPSettingValues &values = SettingValues();
    ::ShowInfo(ConnectionInfoText(values.Host, values.Port, values.Path, values.NoopFrequency));
}

void ShowUserInfo()
{
    ::ShowInfo(UserInfoText(UserName(), SessionSeq()));
}
