// YMTextData: the layout model of one post: the raw and cooked texts of the post,
// its likes line and each reply line, their tappable items, their measured heights
// (25 pt per line, folded to 4 lines), the fold state and the picture grid's height.
// Heights are measured once per load with throwaway rich text views of the width the
// cell uses. Owned by the feed's table data; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classcircle/MatchItem.h"
#include "classcircle/WFMessageBody.h"
#include "platform/graphics/TextLayout.h"

namespace classcircle {

class YMTextData {
public:
    YMTextData() = default;

    // Width subtracted from every measuring width: 40 on a phone (also with no
    // idiom), 80 on a pad; the measuring width for a feed width w is w - 30 - inset.
    static double widthInset();
    static double measuringWidth(double feedWidth);

    void setMessageBody(std::shared_ptr<WFMessageBody> body);
    // The models of a feed's posts, each measured at the feed's width (folded, unfolded,
    // replies, likes), with room kept in `room` for every one of those measurements: a
    // feed measures all its posts again at each load, and a reload then measures only
    // the posts it has not seen.
    static std::vector<std::shared_ptr<YMTextData>> measureFeed(
        const std::vector<std::shared_ptr<WFMessageBody>>& bodies, double width, gfx::TextLayout::CacheRoom& room);
    static std::vector<std::vector<std::string>> findAttrWith(const std::vector<WFReplyBody>& replies);
    double calculateShuoshuoHeightWithWidth(double width, bool unfold);
    double calculateReplyHeightWithWidth(double width);
    double calculateFavourHeightWithWidth(double width);
    void calculateShowImageHeight();
    void matchString(const std::u16string& cooked, unsigned kind);

    // The raw text a reply shows: "  A:text" or "  A回复B:text".
    static std::u16string replyLine(const WFReplyBody& reply);

    unsigned long long typeview = 0;
    int tempInt = 0;
    bool hasFavour = false;
    bool foldOrNot = true;
    bool islessLimit = false;
    float replyHeight = 0;
    float shuoshuoHeight = 0;
    float unFoldShuoHeight = 0;
    float favourHeight = 0;
    float showImageHeight = 0;
    std::shared_ptr<WFMessageBody> messageBody;
    std::shared_ptr<std::vector<WFReplyBody>> replyDataSource;
    std::vector<std::u16string> completionReplySource;
    std::vector<std::vector<MatchItem>> attributedDataReply;
    std::vector<MatchItem> attributedDataShuoshuo;
    std::vector<MatchItem> attributedDataFavour;
    std::vector<std::string> showImageArray;  // empty when the post has no picture
    std::shared_ptr<std::vector<std::string>> favourArray;
    std::vector<std::vector<std::string>> defineAttrData;
    std::u16string showShuoShuo;
    std::string createtime;
    std::u16string completionShuoshuo;
    std::u16string showFavour;
    std::u16string completionFavour;

private:
    // Lines of `raw` (cooked `cooked`) measured at the measuring width of `width`;
    // folded, at most one line past the fold.
    static int measureLines(const std::u16string& raw, const std::u16string& cooked, double width, bool folded = false);
};

}  // namespace classcircle
