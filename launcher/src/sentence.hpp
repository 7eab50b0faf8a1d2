// A text of texts.hpp with its named places filled in:
//
//     fill(texts::folder_too_deep, {{"length", "250"}, {"limit", "241"}})
//
// Each "{name}" is replaced by its value, which is put in as it is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace z47::launcher {

inline std::string fill(std::string_view sentence,
                        std::initializer_list<std::pair<std::string_view, std::string>> places)
{
    std::string text(sentence);
    for (const auto& [name, value] : places) {
        std::string place(1, '{');
        place.append(name).push_back('}');
        for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + value.size()))
            text.replace(at, place.size(), value);
    }
    return text;
}

}  // namespace z47::launcher
