// The memory that the clipboard's transfers to readers hold together. A file that several
// transfers share counts once; when a new transfer would take them past the bound, the
// transfers of the files least recently started are given up, since a stalled reader must
// not keep newer readers from being served.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/clipboard/ClipboardLimits.h"

namespace plat {

class TransferBudget {
public:
    using File = const std::vector<unsigned char>*;

    explicit TransferBudget(std::size_t limit = kClipboardTransferMemory) : limit_(limit) {}

    // held: the file of each running transfer, oldest first. The files whose transfers are to
    // end so that they and incoming fit; incoming is never among them, so a file larger than
    // the bound still goes out, alone.
    std::vector<File> ToGiveUp(const std::vector<File>& held, File incoming) const;

private:
    std::size_t limit_;
};

}  // namespace plat
