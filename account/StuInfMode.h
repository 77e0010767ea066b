// StuInfMode: one labelled item of the personal information: the label shown, the
// server's key, the value, the editor's change mark and the kind of value
// ("图片", "字符", "数字", "日期"). Shared by the information screen and the editor,
// which changes items in place. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace account {

struct StuInfMode {
    std::string Item;
    std::string ItemVariable;
    std::optional<std::string> Content;
    bool Important = false;
    std::string Type;

    static std::shared_ptr<StuInfMode> InitItem(std::string item, std::string variable,
                                                std::optional<std::string> content, bool important, std::string type) {
        return std::make_shared<StuInfMode>(
            StuInfMode{std::move(item), std::move(variable), std::move(content), important, std::move(type)});
    }
};

}  // namespace account
