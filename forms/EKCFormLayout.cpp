// A form window's bounds and grid columns kept in the user profile.

#include "EKCFormLayout.h"

#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCDBGrid.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKCLayoutProfile.h"
#include "EKPSetting.h"

#include <QMdiSubWindow>

namespace {

// While "modulewinmax" is on, MDI children keep no bounds of their own.
bool BoundsKept(const TEKCForm &form)
{
    return FormProfileStore() && form.FormDesc &&
           !(SettingValues().ModuleWinMax && form.IsMdiChild());
}

} // namespace

void LoadFormBounds(TEKCForm &form)
{
    if (!BoundsKept(form))
        return;
    const std::string value = FormProfileStore()->GetValue(
        ekpiFormCoor, BoundsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId));
    TEKFormBounds bounds;
    if (value.empty() || !ParseBounds(value, bounds))
        return;
    QWidget *frame = form.IsMdiChild() ? static_cast<QWidget *>(form.SubWindow()) : &form;
    if (!frame)
        return;
    frame->move(bounds.Left, bounds.Top);
    frame->resize(bounds.Width, bounds.Height);
}

void SaveFormBounds(const TEKCForm &form)
{
    if (!BoundsKept(form))
        return;
    const QWidget *frame =
        form.IsMdiChild() ? static_cast<const QWidget *>(form.SubWindow()) : &form;
    if (!frame)
        return;
    const QRect r = frame->geometry();
    FormProfileStore()->SetValue(
        ekpiFormCoor, BoundsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId),
        FormatBounds({r.left(), r.top(), r.width(), r.height()}));
}

void LoadGridLayout(const TEKCForm &form, TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    const TEKBProfileManager *store = FormProfileStore();
    if (!store || !form.FormDesc)
        return;
    const std::string value = store->GetValue(
        ekpiGridColumns,
        GridColumnsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId, dataGroupId));
    for (const TEKSavedGridColumn &column : ParseGridColumns(value))
        grid.Columns().push_back({FieldIdToName(column.FieldId),
                                  "col " + QString::number(column.FieldId), column.Width});
}

void SaveGridLayout(const TEKCForm &form, TEKCDBGrid &grid, std::int32_t dataGroupId)
{
    TEKBProfileManager *store = FormProfileStore();
    if (!store || !form.FormDesc)
        return;
    grid.ReadColumnLayout();
    std::vector<TEKSavedGridColumn> columns;
    for (const TEKCGridColumn &column : grid.Columns())
        // A column that shows no field's data is not kept.
        if (const std::optional<std::int32_t> id = GridColumnFieldId(column.FieldName))
            columns.push_back({*id, column.Width});
    store->SetValue(
        ekpiGridColumns,
        GridColumnsProfileName(form.FormDesc->FormId, form.FormDesc->EntityId, dataGroupId),
        FormatGridColumns(columns));
}
