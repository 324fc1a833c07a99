#pragma once
// What a drag between the list views carries: either copies of effects,
// owned by this object and deleted with it, or one insert command of the
// Tool Box. The drag object lives only inside this process; data arriving
// from anywhere else (another running program, a stale clipboard) is never
// taken for it, and nothing reads an address out of the data's bytes: the
// receiver gets the object itself through FromMime.
//
// A receiver clones what it keeps (CEffectList::CreateEffect) and sets the
// cue number it wants afterwards, since cloning clears it. It marks each
// copy it took (MarkTaken): after a move the source removes only the
// effects whose copies were taken, so a refused one stays where it was.
//
// Threading: user-interface thread only.
#include <QMimeData>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

class CEffect;

class CEffectDragData : public QMimeData {
    Q_OBJECT
public:
    // The format names under which the two kinds are offered.
    static const char* const kEffectFormat;
    static const char* const kToolbarFormat;

    // Takes over the copies (made with CEffectList::CopyEffect or CreateEffect).
    explicit CEffectDragData(std::vector<std::unique_ptr<CEffect>> copies);
    // A Tool Box drag; null unless `command` is one of the insert commands.
    static std::unique_ptr<CEffectDragData> ForCommand(plat::UINT command);
    ~CEffectDragData() override;

    // The drag object behind `mime` when this process made it, else null
    // (data of another process, or plain data offering the same formats).
    static const CEffectDragData* FromMime(const QMimeData* mime);
    // True for the commands a Tool Box drag may carry: the Insert commands of
    // the effect types, the special cues and the plug-in effect types.
    static bool IsInsertCommand(plat::UINT command);

    bool HasEffects() const { return !effects_.empty(); }
    // The copies in drag order; they stay this object's.
    std::vector<const CEffect*> GetEffects() const;
    // The Tool Box command, 0 when this drag carries effects.
    plat::UINT GetCommand() const { return command_; }

    // The receiver took the copy at `index` (of GetEffects).
    void MarkTaken(size_t index) const;
    // One flag per copy, shared with the source so that it outlives the
    // drag object (which the drag deletes when it ends).
    std::shared_ptr<const std::vector<bool>> GetTakenRecord() const { return taken_; }

private:
    CEffectDragData() = default;
    // The bytes under each format name: this process's token only.
    void Stamp(const char* format);

    std::vector<std::unique_ptr<CEffect>> effects_;
    plat::UINT command_ = 0;
    QByteArray token_;
    std::shared_ptr<std::vector<bool>> taken_ = std::make_shared<std::vector<bool>>();
};

// Files dropped from a file manager: the local paths the drop carries, and
// the effect type each becomes (EFFECT_NONE for a file that is skipped).
std::vector<QString> DroppedFiles(const QMimeData* data);
int TypeOfDroppedFile(const QString& path);
