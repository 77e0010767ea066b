// KWPublicServiceMessageCellDelegate: what the public-service article cards report: a
// tap on an article that has a page address (model: the single card's message, none
// for the rows of a multi-article card). Implemented by the public-service chat
// screen; held weakly by the cards. Main thread only.
#pragma once

#include <memory>
#include <string>

class KWMessageModel;

class KWPublicServiceMessageCellDelegate {
public:
    virtual ~KWPublicServiceMessageCellDelegate() = default;
    virtual void didTapUrlInPublicServiceMessageCell(const std::string& /*url*/,
                                                     const std::shared_ptr<KWMessageModel>& /*model*/) {}
};
