// Building a form window's controls from its description.

#include "EKCBuilder.h"

#include "EKBDefCodelist.h"
#include "EKBFormDesc.h"
#include "EKCAccessibleNames.h"
#include "EKCActionLogic.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCDocumentView.h"
#include "EKCDateEdit.h"
#include "EKCEdits.h"
#include "EKCForm.h"
#include "EKCQuickFilterPanel.h"
#include "EKCSelFromList.h"
#include "EKCLog.h"
#include "EKCWidgetProperties.h"
#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKPCall.h"
#include "EKPSetting.h"
#include "EKQtBevel.h"
#include "EKQtDatePicker.h"
#include "EKQtFieldFault.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"
#include "EKQtPlainText.h"

#include <QCheckBox>
#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The height of one-line editors: rows advance by 25, so this leaves a gap.
constexpr int OneLineHeight = 21;

// Every caption, title and name reaches the widgets through this conversion, which reads the
// std::string as UTF-8.
QString Text(const std::string &text)
{
    return QString::fromStdString(text);
}

// The names assistive technology reads for the field's controls.
TEKCFieldAccessibleNames AccessibleNames(const TEKFormDataGrItem &field)
{
    return FieldAccessibleNames(field.Caption, field.DataType, field.Required);
}

// Places an editor of a field and gives it what every editor has.
void PlaceEditor(QWidget *editor, const TEKFormDataGrItem &field, const QString &name, int x, int y,
                 int width, int height)
{
    editor->setObjectName(name);
    // The names are worked out again for each editor from the field's trimmed caption. The
    // description is "required" for a required field and empty otherwise.
    const TEKCFieldAccessibleNames names = AccessibleNames(field);
    editor->setAccessibleName(Text(names.Editor));
    editor->setAccessibleDescription(Text(names.Description));
    editor->setGeometry(x, y, width, height);
    // A read-only field's editor is disabled outright, so it takes no focus and no input.
    if (field.ReadOnly)
        editor->setEnabled(false);
}

// Today's date as a day count, the starting value of new date pickers.
TEKDateTime Today()
{
    return QDateToDayCount(QDate::currentDate());
}

// Lays out the fields of one data group top to bottom on the surface. Each field gets a caption
// label at x 5 and an editor at the shared column FX, with FY stepping down row by row. FRight
// follows the rightmost edge placed and sizes only the optional bevel.
class TFreeFormBuilder
{
public:
    TFreeFormBuilder(std::int32_t moduleId, TEKCForm &form, QWidget &surface)
        : FModuleId(moduleId), FForm(form), FSurface(surface)
    {
    }

    bool Build(const TEKFormDataGroup &group)
    {
        // Every caption is measured with the " *" mark, even for fields that do not show it, so
        // the editor column does not depend on which fields are required. For example, a widest
        // caption of 120 pixels puts every editor at x 145.
        const QFontMetrics metrics(FSurface.font());
        int widest = 0;
        for (int i = 0; i < group.Count(); ++i)
            widest =
                std::max(widest, metrics.horizontalAdvance(Text(group.Items(i)->Caption) + " *"));
        FX = widest + 25;
        FY = 10;
        FRight = 0;
        for (int i = 0; i < group.Count(); ++i) {
            const TEKFormDataGrItem *field = group.Items(i);
            // The 1-based place of the field in its group. It is stored on file editors and their
            // buttons, so the window can tell which field a click is for.
            const int position = i + 1;
            auto *label =
                NewPlainLabel(Text(field->Caption) + (field->Required ? " *" : ""), &FSurface);
            // The label sits 3 pixels below the top of its editor's row.
            label->move(5, FY + 3);
            label->adjustSize();
            int advance = 0;
            // A code list that cannot be loaded stops the build. The controls already placed stay
            // on the surface, and Build returns false.
            if (!BuildEditor(*field, position, advance))
                return false;
            FY += advance;
        }
        // The bevel is drawn only with the ModuleWinMax setting on. It reaches 15 pixels past the
        // rightmost control and 6 below the last row, and lower() puts it behind the controls
        // created before it.
        if (SettingValues().ModuleWinMax) {
            auto *bevel = new TEKBevel(&FSurface);
            bevel->setFrameShape(QFrame::Box);
            bevel->setGeometry(0, 0, FRight + 15, FY + 6);
            bevel->lower();
        }
        return true;
    }

private:
    // FRight keeps the greatest right edge of all controls placed so far.
    void Extend(const QWidget *control)
    {
        FRight = std::max(FRight, control->x() + control->width());
    }

    // False when a code list could not be loaded.
    bool BuildEditor(const TEKFormDataGrItem &field, int position, int &advance)
    {
        // The field's object name. The two parts of a datetime field add "_d" and "_t" to it.
        const QString name = Text(FieldIdToName(field.FieldId));
        // A row advances 25 pixels by default; only the memo and the check list replace this with
        // their own height plus 5.
        advance = 25;
        switch (field.DataType) {
        case ekdtString:
        case ekdtRecNumber:
            // A memo is used when the field asks for lines or its length is over 300. For example,
            // 4 lines give a height of 60 and an advance of 65; a memo sized by length is 150 high
            // and advances 155.
            if (field.EdStringLines != 0 || field.FieldLen > 300) {
                auto *memo = new QPlainTextEdit(&FSurface);
                // Tab goes on to the next field, as in every other editor of
                // the form; a memo takes line breaks, not tab characters.
                memo->setTabChangesFocus(true);
                const int height = field.EdStringLines != 0 ? field.EdStringLines * 15 : 150;
                PlaceEditor(memo, field, name, FX, FY, 400, height);
                Extend(memo);
                advance = height + 5;
            } else {
                auto *edit = new QLineEdit(&FSurface);
                // A length the server leaves out limits nothing.
                if (field.FieldLen > 0)
                    edit->setMaxLength(field.FieldLen);
                // A length over 20 gets the 200-pixel width. A length of 20 or less, or a length
                // of 0 from the server, gets 130.
                PlaceEditor(edit, field, name, FX, FY, field.FieldLen > 20 ? 200 : 130,
                            OneLineHeight);
                Extend(edit);
            }
            return true;
        case ekdtDate: {
            auto *picker = new TEKDatePicker(&FSurface);
            picker->SetKind(TEKPickerKind::Date);
            picker->SetDateTime(Today());
            // Only an optional field shows the check box, so only an optional date can be left
            // without a value.
            picker->SetShowCheckBox(!field.Required);
            PlaceEditor(picker, field, name, FX, FY,
                        std::max(95, picker->minimumSizeHint().width()), OneLineHeight);
            SetPickerAccessibleNames(*picker, Text(AccessibleNames(field).CheckBox));
            Extend(picker);
            return true;
        }
        // The date part never has a check box, and the time part is a masked edit beside it. An
        // EdStringLines of 1 adds seconds to the time part, changing its mask, its starting text
        // and its minimum width (50 instead of 38).
        case ekdtDateTime: {
            auto *picker = new TEKDatePicker(&FSurface);
            picker->SetKind(TEKPickerKind::Date);
            picker->SetDateTime(Today());
            picker->SetShowCheckBox(false);
            PlaceEditor(picker, field, name + "_d", FX, FY,
                        std::max(90, picker->minimumSizeHint().width()), OneLineHeight);
            SetPickerAccessibleNames(*picker, Text(AccessibleNames(field).CheckBox));
            auto *time = new TEKMaskEdit(&FSurface);
            const bool seconds = field.EdStringLines == 1;
            time->SetEditMask(seconds ? "!00\\:00\\:00;1; " : "!00\\:00;1; ");
            time->SetText(seconds ? "00:00:00" : "00:00");
            // On leaving the edit, an empty result means the text is accepted. Any other result is
            // the message shown for the field. The parsed value itself is not kept.
            CheckTextOnLeave(*time, [seconds](const std::string &text) {
                TEKDateTime parsed = 0;
                return ParseTimeEditText(text, seconds, parsed)
                           ? std::string()
                           : std::string("the time is not complete or not a valid time");
            });
            // Right of a date part grown to fit its text, the same gap kept.
            PlaceEditor(time, field, name + "_t",
                        std::max(FX + 95, picker->x() + picker->width() + 5), FY,
                        std::max(seconds ? 50 : 38,
                                 FittingEditWidth(*time, WidestText(seconds ? "HH:mm:ss" : "HH:mm",
                                                                    time->fontMetrics()))),
                        OneLineHeight);
            // This replaces the name PlaceEditor gave, which for a datetime field is the date
            // part's name, with the time part's own name.
            time->setAccessibleName(Text(AccessibleNames(field).Time));
            Extend(time);
            return true;
        }
        case ekdtTime: {
            auto *edit = new TEKCDateEdit(&FSurface);
            edit->SetKind(TEKPickerKind::Time);
            edit->SetDisplayFormat("HH:mm");
            // A time field starts at 0 and unchecked. Like a date field, it has a check box only
            // when it is optional.
            edit->SetDateTime(0);
            edit->SetShowCheckBox(!field.Required);
            edit->SetChecked(false);
            PlaceEditor(edit, field, name, FX, FY, std::max(70, edit->minimumSizeHint().width()),
                        OneLineHeight);
            SetPickerAccessibleNames(*edit, Text(AccessibleNames(field).CheckBox));
            Extend(edit);
            return true;
        }
        case ekdtInteger: {
            auto *edit = new QLineEdit(&FSurface);
            if (field.FieldLen > 0)
                edit->setMaxLength(field.FieldLen);
            // Blank or all-space text counts as no value and passes. Any other text must parse as
            // a 32-bit whole number.
            CheckTextOnLeave(*edit, [](const std::string &text) {
                std::int32_t number = 0;
                return TrimText(text).empty() || ParseIntegerText(text, number)
                           ? std::string()
                           : std::string("the text is not a whole number");
            });
            PlaceEditor(edit, field, name, FX, FY, 100, OneLineHeight);
            Extend(edit);
            return true;
        }
        case ekdtCodeList: {
            // The code list is fetched for this field's code and filter from the module. A null
            // list makes the whole build fail.
            std::unique_ptr<TEKDefCodeList> list =
                GetCodeListDef(FModuleId, field.CodeId, field.CodeFilter);
            if (!list)
                return false;
            auto *combo = new TEKCCodeListCombo(&FSurface);
            combo->setEditable(false);
            combo->setMaxVisibleItems(30);
            // An optional field gets a leading empty entry with code -1, so no value can be
            // chosen.
            if (!field.Required)
                combo->AddEntry(QString(), -1);
            for (int i = 0; i < list->Count(); ++i)
                combo->AddEntry(Text(list->Items().Items(i)->Text), list->Items().Items(i)->Code);
            // An EdLength of 1 or more sets the width in pixels; otherwise the width is 150.
            PlaceEditor(combo, field, name, FX, FY, field.EdLength >= 1 ? field.EdLength : 150,
                        OneLineHeight);
            Extend(combo);
            return true;
        }
        case ekdtFile: {
            auto *edit = new QLineEdit(&FSurface);
            // The edit and its button carry the same position, so the handler can find the edit
            // from the button it is given.
            edit->setProperty(kFilePositionProperty, position);
            PlaceEditor(edit, field, name, FX, FY, 250, OneLineHeight);
            Extend(edit);
            // A read-only file field gets no chooser button. Its disabled edit alone shows the
            // name.
            if (!field.ReadOnly) {
                auto *button = new QPushButton("...", &FSurface);
                button->setProperty(kFilePositionProperty, position);
                button->setAccessibleName(Text(AccessibleNames(field).FileButton));
                // The button is 25 by 20 and sits 10 pixels to the right of the 250-wide edit.
                button->setGeometry(edit->x() + edit->width() + 10, FY, 25, 20);
                TEKCForm *form = &FForm;
                // The window chooses the file; a window without the handler
                // leaves the button without effect.
                QObject::connect(button, &QPushButton::clicked, form, [form, button] {
                    QMetaObject::invokeMethod(form, "SelFileName", Q_ARG(QObject *, button));
                });
                Extend(button);
            }
            return true;
        }
        case ekdtBool: {
            auto *box = new QCheckBox(&FSurface);
            PlaceEditor(box, field, name, FX, FY, 20, OneLineHeight);
            Extend(box);
            return true;
        }
        case ekdtNumeric: {
            // The numeric edit ignores the field's length and width: it always takes 10 characters
            // with 2 decimals, in 60 pixels.
            auto *edit = new TEKNumEdit(&FSurface);
            edit->SetMaxLength(10);
            edit->SetDecimals(2);
            PlaceEditor(edit, field, name, FX, FY, 60, OneLineHeight);
            Extend(edit);
            return true;
        }
        case ekdtSetCList: {
            std::unique_ptr<TEKDefCodeList> list =
                GetCodeListDef(FModuleId, field.CodeId, field.CodeFilter);
            if (!list)
                return false;
            auto *box = new TEKCCheckListBox(&FSurface);
            for (int i = 0; i < list->Count(); ++i)
                box->AddEntry(Text(list->Items().Items(i)->Text), list->Items().Items(i)->Code);
            // The check list is as high as it asks to be, so the next row starts 5 pixels below
            // its last entry.
            const int height = box->sizeHint().height();
            PlaceEditor(box, field, name, FX, FY, field.EdLength >= 1 ? field.EdLength : 150,
                        height);
            Extend(box);
            advance = height + 5;
            return true;
        }
        default:
            // An unknown type is reported but does not stop the build. With an advance of 0, the
            // next field is placed on this same row.
            ShowError("unsupported type: " + std::to_string(static_cast<int>(field.DataType)));
            advance = 0;
            return true;
        }
    }

    std::int32_t FModuleId;
    TEKCForm &FForm;
    QWidget &FSurface;
    int FX = 0;
    int FY = 0;
    int FRight = 0;
};

// A builder installed through QuickFilterBuilder takes precedence over the form's description.
// Without either, the panel stays empty.
void FillQuickFilterPanel(std::int32_t moduleId, TEKCForm &form, QWidget &panel)
{
    if (QuickFilterBuilder())
        QuickFilterBuilder()(moduleId, form, panel);
    else if (form.FormDesc)
        BuildQuickFilterPanel(moduleId, form, panel, *form.FormDesc);
}

// Hands the grid's mouse presses and title clicks to its window. A title
// click goes with the place where the button was released, which the window
// compares with the place of the press.
class TGridMouseWatch : public QObject
{
public:
    // The watch is a child of the grid, so it is destroyed with the grid. Its filters cover the
    // grid's cells and the title row.
    TGridMouseWatch(TEKCForm &form, TEKCDBGrid &grid) : QObject(&grid), FForm(form), FGrid(grid)
    {
        grid.viewport()->installEventFilter(this);
        grid.horizontalHeader()->viewport()->installEventFilter(this);
        connect(grid.horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int logical) { TitleClick(logical); });
    }

    // A press on either viewport goes to the window with its screen position. Only a release on
    // the title row is remembered. Returning false lets the grid handle every event as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            FForm.GridMouseDown(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   watched == FGrid.horizontalHeader()->viewport()) {
            FRelease = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        }
        return false;
    }

private:
    // The clicked section's index is looked up among the data set's fields, not among the grid's
    // columns. A click with no data, or past the last field, does nothing.
    void TitleClick(int logical)
    {
        const TEKCDataPack *pack = FGrid.DataPack();
        const TEKMemDataSet *dataSet = pack ? pack->DataSet() : nullptr;
        const TEKMemField *field = dataSet && logical >= 0 && logical < dataSet->FieldCount()
                                       ? dataSet->Fields(logical)
                                       : nullptr;
        if (field)
            FForm.GridTitleClick(field->Name(), FRelease);
    }

    TEKCForm &FForm;
    TEKCDBGrid &FGrid;
    QPoint FRelease;
};

// No pointer is kept: the grid owns the watch.
void WatchGridMouse(TEKCForm &form, TEKCDBGrid &grid)
{
    new TGridMouseWatch(form, grid);
}

// For example, a datetime column is 100 wide with seconds and 90 without. Every other type gets
// 50.
int DefaultColumnWidth(const TEKFormDataGrItem &field)
{
    if (field.DataType == ekdtDateTime)
        return field.EdStringLines == 1 ? 100 : 90;
    return 50;
}

// Builds a browse window: an optional quick filter panel on top and the grid below it. It always
// returns true.
bool BuildBrowseForm(std::int32_t moduleId, TEKCForm &form, const TEKFormDataGroup &group)
{
    auto *surface = new QWidget(&form);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    form.setCentralWidget(surface);
    if (group.HasQuickFilter()) {
        auto *panel = new QWidget(surface);
        panel->setFixedHeight(28);
        layout->addWidget(panel);
        form.QuickFilterPanel = panel;
        // The window can refill the panel later with the same module, using the same choice of
        // builder.
        form.RebuildQuickFilterPanel = [moduleId](TEKCForm &window, QWidget &filterPanel) {
            FillQuickFilterPanel(moduleId, window, filterPanel);
        };
        form.ChooseQuickFilterColumns = &SelectFromList;
        FillQuickFilterPanel(moduleId, form, *panel);
    }
    auto *grid = new TEKCDBGrid(surface);
    // The grid is named after the form's title, or "list" when the form has none or has no
    // description.
    grid->setAccessibleName(Text(GridAccessibleName(form.FormDesc ? form.FormDesc->Name : "")));
    // A stretch of 1 gives the grid all the height left below the 28-pixel panel.
    layout->addWidget(grid, 1);
    form.Grid = grid;
    WatchGridMouse(form, *grid);
    if (GridColumnsLoader())
        GridColumnsLoader()(form, *grid, group.Id);
    else
        form.LoadGridColumns(*grid, group.Id);
    std::vector<TEKCGridColumn> &columns = grid->Columns();
    // Columns whose field is not in the group are dropped. The loop walks backwards, so each erase
    // shifts only entries already visited.
    for (std::size_t i = columns.size(); i-- > 0;) {
        bool known = false;
        for (int f = 0; f < group.Count() && !known; ++f)
            known = FieldIdToName(group.Items(f)->FieldId) == columns[i].FieldName;
        if (!known)
            columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Each column kept takes its field's caption as its title and keeps its width, and each
    // missing field is added at the end. For example, saved columns [B, X] with fields A and B
    // become [B, A].
    for (int f = 0; f < group.Count(); ++f) {
        const TEKFormDataGrItem &field = *group.Items(f);
        const std::string name = FieldIdToName(field.FieldId);
        const int index = grid->ColumnOf(name);
        if (index >= 0)
            columns[static_cast<std::size_t>(index)].Title = Text(field.Caption);
        else
            columns.push_back({name, Text(field.Caption), DefaultColumnWidth(field)});
    }
    return true;
}

// The surface of a free form: as large as its controls need at least, and
// as large as the window allows beyond that.
class TFreeFormSurface : public QWidget
{
public:
    using QWidget::QWidget;
    // With a resizable widget the area stretches the surface to the view but never below this
    // size, so scroll bars appear only when the controls do not fit.
    QSize sizeHint() const override { return minimumSize(); }

    // The controls' extent with the margin they keep from the left and top.
    void FitControls()
    {
        const QRect used = childrenRect();
        // For example, controls reaching x 449 give right() 449 and a minimum width of 449 + 1 +
        // 10 = 460. The bevel, being a child, is counted too.
        setMinimumSize(used.right() + 1 + kMargin, used.bottom() + 1 + kMargin);
    }

private:
    static constexpr int kMargin = 10;
};

// Scrolls the free form when its controls do not fit the window, and brings
// the control that takes the focus into view, however the focus came there
// (Tab, a mnemonic, a click on a half-hidden field, the program).
class TFreeFormScroll : public QScrollArea
{
public:
    explicit TFreeFormScroll(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName("FormScroll");
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        // The scroll area is the connection's context, so the connection ends when the area is
        // destroyed.
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { ShowFocused(now); });
    }

    void ShowFocused(QWidget *focused)
    {
        QWidget *surface = widget();
        if (!focused || !surface || !surface->isAncestorOf(focused))
            return;
        // The whole field, not the inner part of it that has the focus (the
        // area's own ensureWidgetVisible shows only the text cursor).
        QWidget *control = focused;
        // Walks up from the inner widget that has the focus to the surface's direct child, such as
        // the whole date picker.
        while (control->parentWidget() != surface)
            control = control->parentWidget();
        const QRect wanted =
            QRect(control->pos(), control->size())
                .adjusted(-kFocusMargin, -kFocusMargin, kFocusMargin, kFocusMargin);
        // The surface moves opposite to the scroll bars, so its negated position is the part of it
        // in view.
        const QPoint shown = -surface->pos();
        Reveal(*horizontalScrollBar(), wanted.left(), wanted.width(), shown.x(),
               viewport()->width());
        Reveal(*verticalScrollBar(), wanted.top(), wanted.height(), shown.y(),
               viewport()->height());
    }

private:
    static constexpr int kFocusMargin = 10;

    // Scrolls the least that shows [start, start + length) in a view of the
    // given length; its start when it is longer than the view.
    static void Reveal(QScrollBar &bar, int start, int length, int shown, int viewLength)
    {
        // For example, in a 300-pixel view showing from 100, a control at 350 with length 80 ends
        // at 430, past 400, so the bar moves to 130. A control above the view, or longer than it,
        // is aligned at its start.
        if (start < shown || length > viewLength)
            bar.setValue(start);
        else if (start + length > shown + viewLength)
            bar.setValue(start + length - viewLength);
    }
};

bool BuildFreeForm(std::int32_t moduleId, TEKCForm &form, const TEKFormDataGroup &group)
{
    auto *scroll = new TFreeFormScroll(&form);
    // The surface has no parent until setWidget puts it into the area's viewport.
    auto *surface = new TFreeFormSurface;
    // The surface takes the window's font and colours, as the window had it.
    scroll->setWidget(surface);
    form.setCentralWidget(scroll);
    TFreeFormBuilder builder(moduleId, form, *surface);
    const bool built = builder.Build(group);
    // The surface is fitted even after a failed build, so a partly built form still scrolls.
    surface->FitControls();
    return built;
}

bool BuildDocumentForm(TEKCForm &form)
{
    // The document file only: links are not followed, and nothing its markup
    // names is loaded but inline images; the control runs no scripts.
    auto *browser = new TEKCDocumentView(&form);
    browser->setObjectName("XWebBrowser");
    form.setCentralWidget(browser);
    // No data group is used: the window gets only the viewer. The window reaches it through
    // Browser.
    form.Browser = browser;
    return true;
}

} // namespace

// Returns false for a window without a description, for a free or browse form without a data
// group, and for any other form type.
bool BuildFormControls(std::int32_t moduleId, TEKCForm &form)
{
    if (!form.FormDesc)
        return false;
    const TEKBFormDesc &desc = *form.FormDesc;
    switch (desc.FormType) {
    case ekftFreeForm: {
        const TEKFormDataGroup *group = desc.DataGroup();
        if (!group)
            return false;
        return BuildFreeForm(moduleId, form, *group);
    }
    case ekftShowDoc:
        return BuildDocumentForm(form);
    case ekftBrowse: {
        const TEKFormDataGroup *group = desc.DataGroup();
        if (!group)
            return false;
        return BuildBrowseForm(moduleId, form, *group);
    }
    default:
        return false;
    }
}
