#pragma once
// The colours of the exchanges' lines in the audit's charts (the window's and the
// workbook's), each told from the others: twelve hues, in an order that puts far hues
// side by side, dark enough for a light chart (a contrast of at least 3 on white) and,
// as a second set, light enough for a dark one (at least 3 on the dark palette's base).

#include <cstddef>
#include <cstdint>

namespace tevra {

inline constexpr std::size_t kChartColours = 12;
// 0xRRGGBB.
inline constexpr uint32_t kChartColoursOnLight[kChartColours] = {0x9b0808, 0x089b52, 0x9b089b, 0x529b08,
                                                                 0x08089b, 0x9b5208, 0x089b9b, 0x9b0852,
                                                                 0x089b08, 0x52089b, 0x8f8f14, 0x08529b};
inline constexpr uint32_t kChartColoursOnDark[kChartColours] = {0xf54747, 0x47f59e, 0xf547f5, 0x9ef547,
                                                                0x6464d8, 0xf59e47, 0x47f5f5, 0xf5479e,
                                                                0x47f547, 0x9e47f5, 0xf5f547, 0x479ef5};

// The colour of the line of the `index`-th exchange (from 0); past twelve they repeat.
// Each table is indexed on its own: GCC 12's UndefinedBehaviorSanitizer build at -O2
// reads element 0 of an array chosen by `?:` whatever the index.
inline uint32_t chartColour(std::size_t index, bool dark) {
    const std::size_t at = index % kChartColours;
    return dark ? kChartColoursOnDark[at] : kChartColoursOnLight[at];
}

}  // namespace tevra
