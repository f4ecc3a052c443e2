#pragma once

// The rows of a browse form and the table model grids show them through.

#include "EKMemDataSet.h"
#include "EKRoot.h"

#include <functional>
#include <memory>
#include <string_view>

class TEKMemDataModel;
class TEKXML;

// The rows of a browse form: the in-memory data set, filled from "getdata"
// answers, and the table model that grids show it through. A form window
// holds one in DataPack; every reload makes a new one, a further chunk is
// appended to it.
class TEKCDataPack : public TEKRootClass
{
public:
    TEKCDataPack();
    ~TEKCDataPack() override;

    TEKMemDataSet *DataSet() const { return FDataSet.get(); }
    // Made after the first successful load (by CreateFromStream); none before.
    TEKMemDataModel *DataSource() const { return FDataSource.get(); }
    void CreateDataSource();
    // True while LoadFromStream runs, so that the moves inside an append do
    // not ask for yet another chunk.
    bool Loading() const { return FLoading; }

    // Reads an answer: the root's "xmlsetdef" defines the columns (not on
    // append), its "xmlsetdata" adds the rows. Afterwards the first row is
    // current, or after an append the first new row. False when the answer
    // is not XML or lacks one of the two, or a row cannot be read; the rows
    // read before a bad row stay. Never raises.
    bool LoadFromStream(std::string_view bytes, bool append);
    // A new pack filled from the answer, with its data source; none when the
    // answer could not be read.
    static std::unique_ptr<TEKCDataPack> CreateFromStream(std::string_view bytes);
    // Appends the answer to the pack; false without a pack or when the answer
    // could not be read.
    static bool AppendFromStream(TEKCDataPack *pack, std::string_view bytes);

    // Called after every move of the data set: first the follower (the grid
    // showing the pack keeps its current row there), then AfterScroll (the
    // form window's handler).
    std::function<void(TEKMemDataSet &dataSet)> AfterScroll;
    // The follower is told of every move, and `gone` once, when the pack is
    // destroyed, so that a grid never keeps a pointer to a pack that is gone.
    void SetFollower(std::function<void(TEKMemDataSet &dataSet)> follower,
                     std::function<void()> gone = {})
    {
        FFollower = std::move(follower);
        FFollowerGone = std::move(gone);
    }

private:
    // fresh: a new pack, whose rows may be loaded while the answer is read.
    bool Read(std::string_view bytes, bool append, bool fresh);
    bool Load(std::string_view bytes, bool append, bool fresh);
    bool LoadDocument(const TEKXML &document, bool append);

    std::unique_ptr<TEKMemDataSet> FDataSet;
    std::unique_ptr<TEKMemDataModel> FDataSource;
    std::function<void(TEKMemDataSet &)> FFollower;
    std::function<void()> FFollowerGone;
    bool FLoading = false;
};
