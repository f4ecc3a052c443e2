#pragma once

// The window of one server-defined form (TEKCForm) and what it needs of its
// module window (IEKModuleHost).

#include "EKCCallThread.h"
#include "EKCCloseProtocol.h"
#include "EKCDataPack.h"
#include "EKCFormCommands.h"
#include "EKCFormHooks.h"
#include "EKList.h"
#include "EKPFormAddress.h"

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QMenu;
class QMenuBar;
class IEKCSelectionList;
class TEKBErrorStack;
class TEKBFormDesc;
class TEKCBrowseLoader;
class TEKCDBGrid;
class TEKCForm;
class TEKCFormDocuments;
class TEKCFormEdits;
class TEKCSortFilter;
class TEKFormActions;
class TEKFormData;
class TEKFormDataGrItem;
class TEKFormDataGroup;
class TEKMemDataSet;
class TEKPostActionList;

// What a form window needs of its module window. Form windows reach their
// module window only through this.
class IEKModuleHost : public IEKBackgroundCaller
{
public:
    virtual TEKPCallRes BackgroundCallStream(TEKXML &request,
                                             std::unique_ptr<TEKStream> &response) = 0;
    virtual bool IsLoadingData() const = 0;
    // A form window of this module; address.ModuleId is the module's own.
    virtual TEKCForm *OpenForm(const TEKFormAddress &address) = 0;
    // Queues the notice; it is handled after the current event handler returns.
    virtual void PostNotice(TEKFormNotice notice, std::int32_t param) = 0;
    // Replaces a list still pending; NoticePostActions runs it.
    virtual void SetPendingPostActions(std::unique_ptr<TEKPostActionList> list) = 0;
    virtual void FillEditMenu(QMenu *menu) = 0;
    virtual void FillWindowMenu(QMenu *menu) = 0;
    // Adds the item that prints the active list or document, with the
    // caption (and the shortcut shown after a tab); by default a disabled
    // one.
    virtual void AddPrintItem(QMenu *menu, const QString &caption);
    virtual void RemoveWindowTab(std::int32_t instance) = 0;
    // Activates the next (or previous) form window.
    virtual void SwitchWindow(bool forward) = 0;
    // The rows of a browse form were loaded, appended or replaced.
    virtual void BrowseRowsChanged(TEKCForm &form) { (void)form; }

protected:
    ~IEKModuleHost() = default;
};

// The program's plain root window class.
class TEKCFrmRoot : public QMainWindow
{
    Q_OBJECT
public:
    explicit TEKCFrmRoot(QWidget *owner = nullptr) : QMainWindow(owner) {}
};

// The window of one server-defined form: it owns the form's description,
// actions and data, builds its menus from the actions, runs its commands,
// forwards keys to its module window and asks the server before it closes.
// As an MDI child it lives in a sub-window of its module window; the module
// window derives from it.
//
// The window wires; its concerns live in units of their own, which its
// operations hand on to: the field controls (EKCFieldControls), the rows of a
// browse form (EKCBrowseLoader), documents and files (EKCFormDocuments),
// sorting and the quick filter (EKCSortFilter) and the layout kept in the
// profile (EKCFormLayout).
class TEKCForm : public TEKCFrmRoot
{
    Q_OBJECT
public:
    // A form owner becomes ModuleForm.
    explicit TEKCForm(QWidget *owner = nullptr);
    ~TEKCForm() override;

    std::unique_ptr<TEKIntCollection> EmptyDateFields;
    // The grid of a browse form, the browser of a document window.
    TEKCDBGrid *Grid = nullptr;
    QWidget *Browser = nullptr;
    QWidget *QuickFilterPanel = nullptr;
    QPointer<TEKCForm> ModuleForm;
    // The data of a browse form; filled by data loading.
    std::unique_ptr<TEKCDataPack> DataPack;
    std::int32_t Instance = 0;
    std::unique_ptr<TEKBFormDesc> FormDesc;
    std::unique_ptr<TEKFormActions> Actions;
    // The chosen filter columns, in panel order.
    std::unique_ptr<TEKIntCollection> QuickFilterColumns;
    // The fields that can be chosen; ColumnChoiceRef keeps them alive.
    IEKCSelectionList *ColumnChoice = nullptr;
    std::shared_ptr<IEKCSelectionList> ColumnChoiceRef;
    // Fills the quick filter panel again from QuickFilterColumns, after the
    // panel's controls but the column choice button are gone.
    std::function<void(TEKCForm &form, QWidget &panel)> RebuildQuickFilterPanel;
    // Lets the user choose from source into selection; true when confirmed.
    // The moves stay in selection also when not confirmed.
    std::function<bool(const std::string &title, TEKIntCollection &selection,
                       const std::shared_ptr<IEKCSelectionList> &source)>
        ChooseQuickFilterColumns;
    // Seen before the controls: on for form windows, off for module windows.
    bool KeyPreview = true;

    // ModuleForm for an MDI child, this window for an MDI frame, else none.
    TEKCForm *GetModuleForm() const;
    // The module window's host interface, or none.
    IEKModuleHost *ModuleHost() const;
    // Whether the window may start a call to the server now: it has a module
    // window, and no background call waits.
    bool CanStartCall() const;
    // The form id of the module window's description; 0 without one.
    std::int32_t ModuleId() const;
    // The window's address on the server: its module, its description's form
    // and entity (0 without one) and Instance.
    TEKFormAddress Address() const;
    virtual bool IsMdiFrame() const { return false; }
    bool IsMdiChild() const { return FIsMdiChild; }
    // The sub-window holding an MDI child; none once it is being destroyed.
    QMdiSubWindow *SubWindow() const { return qobject_cast<QMdiSubWindow *>(FSubWindow.data()); }
    // Places the window in its sub-window (done once by the module window).
    void SetSubWindow(QMdiSubWindow *subWindow)
    {
        FSubWindow = subWindow;
        FIsMdiChild = subWindow != nullptr;
    }

    // "formdesc", sent directly; none after a report.
    static std::unique_ptr<TEKBFormDesc> LoadDescription(const TEKFormAddress &address);
    // "formactions" for FormDesc, sent directly, into Actions; true when the
    // whole answer was read. Actions is none after a failed call.
    bool LoadActions(std::int32_t moduleId, std::int32_t instance);
    // The bounds in the user profile; neither runs for an MDI child while
    // "modulewinmax" is on. A malformed saved value is ignored.
    void LoadCoordinates();
    void SaveCoordinates();
    // Fills the menu bar from the actions, for the module window or a child.
    void BuildMenu(QMenuBar *menuBar, bool forModuleWindow);
    // The menu bar built for this window (hidden: the module window shows it).
    QMenuBar *FormMenuBar() const { return FMenuBar; }
    void SetFormMenuBar(QMenuBar *menuBar);
    // A direct child control by name, compared in lower case; the first match.
    QWidget *FindControl(const QString &name) const;
    // The widget that holds the controls: the central widget, or the one it
    // scrolls.
    QWidget *FieldSurface() const;
    // The single-line edits of the window's controls, in creation order.
    QList<QLineEdit *> LineEdits() const;
    // The first widget inside area at which Tab stops, in Tab order; buttons
    // are passed over when skipButtons is set. Null when there is none.
    static QWidget *FirstTabStop(QWidget &area, bool skipButtons);

    // Asks the window to close: an MDI child through its sub-window, which
    // then goes with it; the close protocol decides.
    bool CloseWindow();
    // The user's unsaved edits of a free form.
    TEKCFormEdits &Edits() const { return *FEdits; }
    // The windows whose unsaved edits a close of this one would end: this
    // window, and a module window's form windows.
    virtual QList<TEKCForm *> ClosedWithThis() { return {this}; }
    // The next close of this window asks nothing about unsaved edits: the
    // user has answered already (for the whole module window).
    void SetDiscardAnswered() { FDiscardAnswered = true; }

    // The click handler of menu items: runs the command id they carry.
    void CommandClick(QObject *sender);
    virtual void ExecuteCommand(std::int32_t id);
    // Sends the server action with the form values of the window's type and
    // hands the post-actions of the answer to the module window, which runs
    // them once the current event handler has returned. A value that cannot
    // be sent stops it before the request, with a message naming the field;
    // what the user typed stays. The files of a free form's file fields are
    // uploaded after the values are read and before the request; a missing
    // file or a failed upload stops it there.
    virtual void ExecuteAction(std::int32_t id);
    // The values sent with an action: every field of a free form, the key of
    // a browse form's current row, nothing for other forms. False, after the
    // message to the user, when a value cannot be sent.
    bool GetFormValues(TEKFormData &values) const;
    // Sets text edits and memos (string), code list combos (codelist) and
    // check list boxes (setclist) from the values; other types and fields
    // without such a control are skipped. A set of codes that is not one
    // changes nothing at all: false after the message.
    bool SetFormData(const TEKFormData &values);
    // Fetches the document as HTML through the module window's background
    // call, keeps it in the run's next document file and opens the document
    // window (form 14) on it. False, after telling the user, when the call
    // or the file failed; false without a word when this window or its
    // module window went away during the wait.
    virtual bool ShowDocument(std::int32_t docId);
    // Asks the user where to save, offering the server's name without any
    // folder, then fetches the document and writes it there. Cancelling
    // sends nothing; the file is written only once the answer has come.
    // False as ShowDocument.
    virtual bool SaveDocumentToFile(std::int32_t docType, std::int32_t docId,
                                    const std::string &fileName);
    // Report previews are not shown.
    virtual void PreviewReport(std::int32_t dataId);
    // A document window's data: its browser shows the document file of its
    // instance. Nothing for a window without a browser.
    void LoadDocumentFile();
    // Prints the document window's document, or shows it in a print
    // preview; nothing for a window without a browser.
    void PrintShownDocument(bool preview);
    // The document window's context menu at a point of its browser: the
    // browser's own items, then Print... and Print preview...
    std::unique_ptr<QMenu> MakeDocumentMenu(const QPoint &pos);
    // The click handler of a file field's "..." button: the chosen file's
    // full path into the field's edit (the edit with the button's position),
    // its bare name into the last field marked IsFileName.
    Q_INVOKABLE void SelFileName(QObject *sender);

    // Loads the form's data ("getdata") through the module window's
    // background call: a free form's values into its controls, a browse
    // form's rows into a new pack (reload) or appended to the one it has.
    // locateKey -1 keeps a browse form's current row by its key, a key above
    // 0 goes to that row. Failures go onto errors as the code of a failed
    // data load, for the caller to report; a form of a kind that holds no
    // data is reported here. A failed call or an answer that is no data
    // changes nothing. The window may be destroyed during the wait: nothing
    // of it is touched afterwards.
    virtual void LoadData(std::int32_t locateKey, bool reload, TEKBErrorStack &errors,
                          IEKModuleHost *moduleForm);
    // Gives the pickers of the fields in EmptyDateFields today's date,
    // unchecked; the opener runs it once the window is shown.
    virtual void ResetEmptyDates();
    // The grid columns saved in the user profile for the data group, in
    // their saved order and widths, captioned "col " and the field id.
    void LoadGridColumns(TEKCDBGrid &grid, std::int32_t dataGroupId);
    // Writes the grid's current columns, order and widths to the profile.
    virtual void SaveGridColumns(TEKCDBGrid &grid, std::int32_t dataGroupId);
    // The after-scroll handler of a browse form's data set: a move past the
    // last row asks for the next chunk, unless one is loading or asked for.
    void DataSetAfterScroll(TEKMemDataSet &dataSet);
    // Whether a browse form's last chunk left rows on the server.
    bool MoreRowsMayWait() const;
    // Appends the chunks still on the server one after another, showing a
    // progress dialog whose Cancel stops after the chunk being loaded; the
    // window keeps answering and its current row stays. True when every
    // row has arrived; false when cancelled or a chunk failed (after a
    // message), or the window went meanwhile. The rows that arrived stay.
    bool FetchRemainingRows();

    // Sorting and the quick filter. The grid's mouse press keeps where it
    // was; a title click sorts by the column's field only where the pointer
    // is released at the same place, so that ending a drag or a resize of a
    // column does not sort. Each asks the server with its reserved action
    // and reloads the rows keeping the current one; nothing while a
    // background call runs.
    void GridMouseDown(const QPoint &screenPos);
    void GridTitleClick(const std::string &fieldName, const QPoint &screenPos);
    // Sorts by the field as a title click of its column does, without the
    // pointer's test: the grid's "Sort by" item.
    void SortByField(const std::string &fieldName);
    // A double click on a row of the grid, or Enter in it (byEnter): runs the
    // form's default action, the one its Ctrl+Enter runs. Enter does nothing
    // here when an action of the form or its module window has Enter as its
    // key: the key runs that action. Nothing while a background call runs.
    void ActivateRow(bool byEnter);
    // The active quick filter in words ("Name = abc; ..."); empty without
    // one. The printed list's header names it.
    const std::string &ActiveFilterText() const;
    // The column choice button: a confirmed choice rebuilds the panel and is
    // kept in the profile; a cancelled one changes nothing.
    void SelectQuickFilterColumns(QObject *sender);
    // The "apply" button: the conditions of the sender's panel.
    void ApplyQuickFilter(QObject *sender);
    // The "clear" button: empties the panel's edits and combos, then applies.
    void ClearQuickFilter(QObject *sender);

    // Published handlers; each only forwards to its operation.
    void FormActivate();
    void FormClose(Qt::WidgetAttribute &action);
    void FormCloseQuery(bool &canClose);
    void FormCreate() { DoFormCreate(); }
    void FormDestroy() { DoFormDestroy(); }
    void FormKeyDown(std::uint16_t key);
    void FormKeyUp();
    void FormShow();

protected:
    virtual void DoFormCloseQuery(bool &canClose);
    virtual void DoFormCreate();
    virtual void DoFormDestroy();
    virtual void UpdateActionState() {}
    // The client commands -1 to -9; those of later steps do nothing yet.
    virtual void ExecuteClientCommand(std::int32_t id);

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Puts the focus on the grid or the first field when the window shows for
    // the first time; later shows keep the focus where the user left it.
    void FocusFirstControl();

private:
    // The steps of LoadData after the request for a free form; false, with
    // the reason in words, when the load is abandoned. self turns null when
    // the window goes during the wait.
    bool LoadFreeFormData(TEKXML &request, IEKModuleHost &host, const TEKFormDataGroup &group,
                          const QPointer<TEKCForm> &self, std::string &reason);

    // Held as a widget: the sub-window destroys this window from its own
    // destructor, when it is no longer a sub-window.
    QPointer<QWidget> FSubWindow;
    bool FIsMdiChild = false;
    QMenuBar *FMenuBar = nullptr;
    bool FDestroying = false;
    // The first show has put the focus on the first control.
    bool FFocusPlaced = false;
    std::unique_ptr<TEKCBrowseLoader> FBrowse;
    std::unique_ptr<TEKCFormDocuments> FDocuments;
    std::unique_ptr<TEKCSortFilter> FSortFilter;
    // A child of the window.
    TEKCFormEdits *FEdits = nullptr;
    bool FDiscardAnswered = false;
};
