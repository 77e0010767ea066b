/*
 * Turns a feed post into texts and heights ready for layout. setMessageBody loads the body's
 * fields; each calculate method for text then builds a raw line, cooks it, has matchString collect
 * its tappable items and multiplies the measured line count by the line pitch. The reply pass
 * tells matchString which reply it is on through tempInt, and it appends to completionReplySource
 * and attributedDataReply, so both must be emptied before a model's replies are measured again.
 */
#include "classcircle/YMTextData.h"

#include <algorithm>

#include "classcircle/ILRegularExpressionManager.h"
#include "classcircle/WFTextView.h"
#include "platform/base/Text.h"
#include "platform/ui/Screen.h"

namespace classcircle {

using base::Text;

double YMTextData::widthInset() { return ui::Screen::main().isPad() ? 80 : 40; }

double YMTextData::measuringWidth(double feedWidth) { return feedWidth - 30 - widthInset(); }

// The body and its reply list must both be set, since they are dereferenced here. Replies and
// likes stay shared with the body, so later edits to those lists show at the next calculation.
void YMTextData::setMessageBody(std::shared_ptr<WFMessageBody> body) {
    messageBody = std::move(body);
    showImageArray = messageBody->posterPostImage;
    foldOrNot = true;
    showShuoShuo = Text::toUtf16(messageBody->posterContent);
    createtime = messageBody->posterTime;
    // The name ranges are a snapshot, unlike the shared list below: after a reply is added the
    // body must be set again, or the new line gets no name items.
    defineAttrData = findAttrWith(*messageBody->posterReplies);
    replyDataSource = messageBody->posterReplies;
    favourArray = messageBody->posterFavour;
    hasFavour = messageBody->isFavour;
}

std::vector<std::shared_ptr<YMTextData>> YMTextData::measureFeed(
    const std::vector<std::shared_ptr<WFMessageBody>>& bodies, double width, gfx::TextLayout::CacheRoom& room) {
    // A post measures its text folded and unfolded, its likes line and each reply.
    size_t measurements = 0;
    // A post with two replies counts 3 + 2 = 5 measurements.
    for (const auto& body : bodies) measurements += 3 + (body && body->posterReplies ? body->posterReplies->size() : 0);
    room.reserve(measurements);
    std::vector<std::shared_ptr<YMTextData>> models;
    models.reserve(bodies.size());
    for (const auto& body : bodies) {
        auto m = std::make_shared<YMTextData>();
        m->setMessageBody(body);
        m->shuoshuoHeight = static_cast<float>(m->calculateShuoshuoHeightWithWidth(width, false));
        // Both passes leave the same islessLimit, because a folded count still reaches one line
        // past the fold.
        m->unFoldShuoHeight = static_cast<float>(m->calculateShuoshuoHeightWithWidth(width, true));
        m->replyHeight = static_cast<float>(m->calculateReplyHeightWithWidth(width));
        m->favourHeight = static_cast<float>(m->calculateFavourHeightWithWidth(width));
        models.push_back(std::move(m));
    }
    return models;
}

// Gives one entry per reply, in order, so the reply's index finds its names. Offsets count UTF-16
// units of the uncooked replyLine: for "  Bob回复Al:" the first range is {0, 5}, two spaces plus
// three letters, and the second starts at 3 + 4 = 7 with length 2.
std::vector<std::vector<std::string>> YMTextData::findAttrWith(const std::vector<WFReplyBody>& replies) {
    std::vector<std::vector<std::string>> out;
    for (const WFReplyBody& r : replies) {
        size_t user = Text::utf16Length(r.replyUser.value_or(""));
        std::vector<std::string> ranges{rangeText({0, user + 2})};
        std::string replied = r.repliedUser.value_or("");
        if (!replied.empty()) ranges.push_back(rangeText({user + 4, Text::utf16Length(replied)}));
        out.push_back(std::move(ranges));
    }
    return out;
}

// The two leading spaces and the two-character joining word are what findAttrWith counts as + 2
// and + 4; change them together.
std::u16string YMTextData::replyLine(const WFReplyBody& reply) {
    std::string replied = reply.repliedUser.value_or("");
    std::string line = "  " + reply.replyUser.value_or("");
    if (!replied.empty()) line += "回复" + replied;
    line += ":" + reply.replyInfo.value_or("");
    return Text::toUtf16(line);
}

int YMTextData::measureLines(const std::u16string& raw, const std::u16string& cooked, double width, bool folded) {
    return WFTextView::measureLines(raw, cooked, measuringWidth(width), folded);
}

double YMTextData::calculateShuoshuoHeightWithWidth(double width, bool unfold) {
    typeview = 0;
    completionShuoshuo = ILRegularExpressionManager::cook(showShuoShuo);
    matchString(completionShuoshuo, 0);
    // Folded, the count stops one line past the fold: enough to know there is more.
    int lines = measureLines(showShuoShuo, completionShuoshuo, width, !unfold);
    // With 53 emoji codes at 13 to a line there are five lines: this is false, the folded height
    // is 4 x 25 = 100 and the unfolded one 125.
    islessLimit = lines <= WFTextView::kFoldLines;
    int shown = unfold ? lines : std::min(lines, WFTextView::kFoldLines);
    return shown * WFTextView::kLinePitch;
}

double YMTextData::calculateReplyHeightWithWidth(double width) {
    typeview = 2;
    double total = 0;
    // The conditional yields a temporary, so this is a copy of the list, kept alive by the const
    // reference until the method returns.
    const auto& replies = replyDataSource ? *replyDataSource : std::vector<WFReplyBody>{};
    for (size_t i = 0; i < replies.size(); ++i) {
        // Must be set before matchString, which uses it to pick this reply's name ranges.
        tempInt = static_cast<int>(i);
        std::u16string raw = replyLine(replies[i]);
        std::u16string cooked = ILRegularExpressionManager::cook(raw);
        completionReplySource.push_back(cooked);
        matchString(cooked, 2);
        total += measureLines(raw, cooked, width) * WFTextView::kLinePitch + 5;
    }
    // The grid is worked out as part of the reply pass, so showImageHeight is not ready until that
    // pass has run.
    calculateShowImageHeight();
    return total;
}

double YMTextData::calculateFavourHeightWithWidth(double width) {
    typeview = 1;
    std::string joined;
    if (favourArray) {
        // The one-character comma is what matchString steps over with its + 1 when it places the
        // names. An empty list gives an empty text and a height of 0.
        for (size_t i = 0; i < favourArray->size(); ++i) joined += (i ? "," : "") + (*favourArray)[i];
    }
    showFavour = Text::toUtf16(joined);
    completionFavour = ILRegularExpressionManager::cook(showFavour);
    matchString(completionFavour, 1);
    return measureLines(showFavour, completionFavour, width) * WFTextView::kLinePitch;
}

void YMTextData::calculateShowImageHeight() {
    if (showImageArray.empty()) return;
    const double screen = ui::Screen::main().bounds().size.width;
    const double w = ui::Screen::main().isPad() ? screen - 40 - 80 : screen - 40;
    // Three pictures share a row. On a 320 phone w is 280 and the side (280 - 25) / 3 - 2 = 83, so
    // four pictures take two rows of 93, 186 in all.
    const double side = (w - 20 - 5) / 3 - 2;
    // Rounds up to whole rows; the empty check above keeps size() - 1 from wrapping around.
    const double rows = static_cast<double>((showImageArray.size() - 1) / 3 + 1);
    showImageHeight = static_cast<float>((side + 10) * rows);
}

void YMTextData::matchString(const std::u16string& cooked, unsigned kind) {
    if (kind == 0) {
        attributedDataShuoshuo = ILRegularExpressionManager::matchMobileLink(cooked);
        for (auto& item : ILRegularExpressionManager::matchWebLink(cooked)) attributedDataShuoshuo.push_back(item);
    } else if (kind == 1) {
        attributedDataFavour.clear();
        int32_t p = 0;
        if (!favourArray) return;
        for (const std::string& name : *favourArray) {
            std::u16string n = Text::toUtf16(name);
            // Ranges are summed from the names' own lengths: "Ann" and "Bo" give {0, 3} and {4,
            // 2}.
            attributedDataFavour.push_back({rangeText({static_cast<size_t>(p), n.size()}), n});
            p += static_cast<int32_t>(n.size()) + 1;
        }
    } else if (kind == 2) {
        // The item order is phone numbers, web links, then names.
        std::vector<MatchItem> items = ILRegularExpressionManager::matchMobileLink(cooked);
        for (auto& item : ILRegularExpressionManager::matchWebLink(cooked)) items.push_back(item);
        if (tempInt >= 0 && static_cast<size_t>(tempInt) < defineAttrData.size()) {
            for (const std::string& key : defineAttrData[static_cast<size_t>(tempInt)]) {
                TextRange r = rangeFromText(key);
                // A name holding an emoji code shortens the cooked line; a range past
                // its end names no characters and is left out.
                if (r.end() > cooked.size()) continue;
                items.push_back({key, cooked.substr(r.location, r.length)});
            }
        }
        // Pushed even when empty, so that the lists stay aligned with the replies by index.
        attributedDataReply.push_back(std::move(items));
    }
}

}  // namespace classcircle
