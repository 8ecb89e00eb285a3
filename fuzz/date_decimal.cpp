// The date and number readers on any text. A date that is read is a real date and reads back
// from its own ISO text; a decimal that is read reads back from its text with every place
// and from its short form; a decimal's rounding and rescaling keep the value when they say
// they can. The quote doubling keeps a text one literal.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/db/date.h"
#include "host/db/decimal.h"
#include "host/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};

    if (const auto d = host::parse_iso_date(text)) {
        if (!d->ok()) std::abort();
        if (host::parse_iso_date(host::to_iso(*d)) != d) std::abort();
        (void)host::format_date(*d, text.substr(0, 32));
        (void)host::relative_date(*d, static_cast<long>(size) * 1000 - 50000);
        (void)host::first_of_next_month(*d);
    }

    if (const auto x = host::Decimal::parse(text)) {
        if (x->scale() < 0 || x->scale() > host::Decimal::max_scale) std::abort();
        const auto full = host::Decimal::parse(x->to_string());
        const auto general = host::Decimal::parse(x->to_general());
        if (!full || *full != *x || !general || *general != *x) std::abort();
        for (int scale = 0; scale <= host::Decimal::max_scale; scale += 3) {
            if (const auto r = x->rescaled(scale); r && *r != *x) std::abort();
            (void)x->rounded(scale);
        }
        (void)x->to_double();
    }

    const float real = host::to_real(text);
    if (std::isfinite(real)) {
        (void)host::format_number(real, "0.00");
        (void)host::Decimal::from_double(real, 2);
    }

    // Between quotes, the doubled text is one literal: every quote in it comes in a pair.
    const std::string doubled = host::double_quotes(text);
    for (std::size_t i = 0; i < doubled.size(); ++i) {
        if (doubled[i] != '\'') continue;
        if (i + 1 >= doubled.size() || doubled[i + 1] != '\'') std::abort();
        ++i;
    }
    return 0;
}
