/*
 * Parses the grid's expression language into a tree of nodes by recursive descent, then evaluates
 * that tree against an ExprContext for one row. Binding runs from or, the loosest, through and,
 * not, one comparison, + and -, *, and unary minus, down to literals, names, calls and
 * parentheses. Column names become indexes once, at parse time, through the caller's
 * ColumnResolver. A null (monostate) passes through arithmetic and makes comparisons false, while
 * mixed kinds and overflow throw ExpressionError. Parser nesting depth and node height are both
 * capped, which keeps recursion bounded.
 */
#include "host/grid/expression.h"

#include <algorithm>
#include <compare>

namespace host::grid {

namespace {

// Folds ASCII letters only; bytes of multi-byte UTF-8 characters are left as they are.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Any byte from 0x80 up counts as a letter, so names may hold UTF-8 characters without being
// decoded.
bool is_ident_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

// Digits, '#' and '$' may continue a name but cannot begin one.
bool is_ident_char(char c) {
    return is_ident_start(c) || (c >= '0' && c <= '9') || c == '#' || c == '$';
}

enum class Op { eq, ne, lt, gt, le, ge, add, sub, mul, and_, or_ };
enum class Func { if_, mod, getrow, rowcount, rgb, isnull, string };

struct FuncInfo {
    std::string_view name;
    Func func;
    std::size_t arity;
};

// Matched with same_name, so 'IF(' and 'if(' call the same function; the arity is checked once the
// whole argument list is parsed.
constexpr FuncInfo k_functions[] = {
    {"if", Func::if_, 3},        {"mod", Func::mod, 2},
    {"getrow", Func::getrow, 0}, {"rowcount", Func::rowcount, 0},
    {"rgb", Func::rgb, 3},       {"isnull", Func::isnull, 1},
    {"string", Func::string, 1},
};

}  // namespace

// Lengths must match, so 'Col' matches 'COL' but not 'Col '.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A literal uses value, a column uses column, a binary node uses op with two args, a call uses
// func with its args, and unary_minus and not_ have one arg.
struct Expression::Node {
    enum class Kind { literal, column, unary_minus, not_, binary, call } kind = Kind::literal;
    ExprValue value;
    std::size_t column = 0;
    Op op = Op::eq;
    Func func = Func::if_;
    std::vector<std::unique_ptr<Node>> args;
    std::size_t height = 1;  // the longest path from here to a leaf, counting this node
};

namespace {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

// Evaluating and destroying an expression walk its tree recursively, and so does parsing
// parentheses: a tree taller than this, or parentheses nested deeper, is refused rather than
// allowed to run out of stack.
constexpr std::size_t k_max_height = 200;

// Holds the text and a cursor. Each parse method skips blanks, consumes its part and leaves m_pos
// just after it. Because fail reports m_pos, error branches first move m_pos back to where the
// faulty part began.
class Parser {
  public:
    Parser(std::string_view text, const ColumnResolver& columns)
        : m_text{text}, m_columns{columns} {}

    // Text left after a complete expression, such as the ')' in 'a)', is an error rather than
    // being ignored.
    NodePtr parse_all() {
        NodePtr n = parse_or();
        skip_blanks();
        if (m_pos < m_text.size()) fail("unexpected text");
        return n;
    }

  private:
    // Positions are reported from 1, so a fault at m_pos 0 reads "position 1".
    [[noreturn]] void fail(const std::string& why) const {
        throw ExpressionError("Expression \"" + std::string(m_text) + "\": " + why +
                              " at position " + std::to_string(m_pos + 1) + ".");
    }

    void skip_blanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
            ++m_pos;
    }

    // Matches literally without looking at what follows, which is why comparison operators are
    // tried longest first.
    bool eat(std::string_view s) {
        skip_blanks();
        if (m_text.substr(m_pos, s.size()) != s) return false;
        m_pos += s.size();
        return true;
    }

    // A keyword (and, or, not) in any case, not followed by a name character.
    bool eat_word(std::string_view w) {
        skip_blanks();
        if (m_pos + w.size() > m_text.size()) return false;
        if (!same_name(m_text.substr(m_pos, w.size()), w)) return false;
        // A following name character rejects the keyword, so a column named 'order' is not read as
        // 'or' then 'der'.
        if (m_pos + w.size() < m_text.size() && is_ident_char(m_text[m_pos + w.size()]))
            return false;
        m_pos += w.size();
        return true;
    }

    // Sets the node's height from its arguments; refuses a tree that grows too tall.
    NodePtr grown(NodePtr n) const {
        // A node is one taller than its tallest argument, and leaves keep 1, so 'a+b' has height
        // 2.
        for (const auto& a : n->args) n->height = std::max(n->height, a->height + 1);
        if (n->height > k_max_height) fail("the expression is nested too deeply");
        return n;
    }

    // One level of recursive descent (parentheses, function arguments, not, unary minus).
    class Descent {
      public:
        // Bounds the parser's own call stack, where grown bounds the tree that gets built; more
        // than 200 nested '(' fail before their inner nodes exist.
        explicit Descent(Parser& p) : m_parser{p} {
            if (++m_parser.m_depth > k_max_height)
                m_parser.fail("the expression is nested too deeply");
        }
        // Runs during unwinding too, so the count drops back even when fail throws.
        ~Descent() { --m_parser.m_depth; }
        Descent(const Descent&) = delete;
        Descent& operator=(const Descent&) = delete;

      private:
        Parser& m_parser;
    };

    // The binary loops pass the tree built so far as the left side, so 'a-b-c' becomes (a-b)-c.
    NodePtr binary(Op op, NodePtr a, NodePtr b) const {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::binary;
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return grown(std::move(n));
    }

    // The Descent here covers every re-entry through '(' and through function arguments, since
    // both call parse_or.
    NodePtr parse_or() {
        const Descent descent{*this};
        NodePtr n = parse_and();
        while (eat_word("or")) n = binary(Op::or_, std::move(n), parse_and());
        return n;
    }

    NodePtr parse_and() {
        NodePtr n = parse_not();
        while (eat_word("and")) n = binary(Op::and_, std::move(n), parse_not());
        return n;
    }

    // not binds looser than comparisons, so 'not a = b' is not (a = b); recursing allows 'not not
    // x'.
    NodePtr parse_not() {
        if (eat_word("not")) {
            const Descent descent{*this};
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::not_;
            n->args.push_back(parse_not());
            return grown(std::move(n));
        }
        return parse_comparison();
    }

    // Takes at most one comparison. In 'a < b < c' the '< c' is left over, and parse_all fails on
    // it as unexpected text.
    NodePtr parse_comparison() {
        NodePtr n = parse_sum();
        // Two-character operators come first, so '<=' is not read as '<' followed by '='.
        static constexpr std::pair<std::string_view, Op> ops[] = {
            {"<>", Op::ne}, {"<=", Op::le}, {">=", Op::ge},
            {"=", Op::eq},  {"<", Op::lt},  {">", Op::gt},
        };
        for (const auto& [s, op] : ops) {
            if (eat(s)) return binary(op, std::move(n), parse_sum());
        }
        return n;
    }

    NodePtr parse_sum() {
        NodePtr n = parse_product();
        while (true) {
            if (eat("+")) {
                n = binary(Op::add, std::move(n), parse_product());
            } else if (eat("-")) {
                n = binary(Op::sub, std::move(n), parse_product());
            } else {
                return n;
            }
        }
    }

    NodePtr parse_product() {
        NodePtr n = parse_unary();
        while (eat("*")) n = binary(Op::mul, std::move(n), parse_unary());
        return n;
    }

    // Binds tighter than '*', so '-a*b' is (-a)*b. Number literals carry no sign; a leading '-' is
    // always this node.
    NodePtr parse_unary() {
        if (eat("-")) {
            const Descent descent{*this};
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::unary_minus;
            n->args.push_back(parse_unary());
            return grown(std::move(n));
        }
        return parse_primary();
    }

    NodePtr parse_primary() {
        skip_blanks();
        if (m_pos >= m_text.size()) fail("the expression ends too early");
        const char c = m_text[m_pos];
        // Parentheses make no node of their own, so they add nothing to the tree's height.
        if (c == '(') {
            ++m_pos;
            NodePtr n = parse_or();
            if (!eat(")")) fail("')' expected");
            return n;
        }
        if (c == '\'' || c == '"') return parse_string(c);
        // A number may start with a point, as in '.5'.
        if ((c >= '0' && c <= '9') || c == '.') return parse_number();
        if (is_ident_start(c)) return parse_name();
        // fail never returns, so no value is needed after it.
        fail(std::string("unexpected '") + c + "'");
    }

    // Either quote mark may open a text, and only that mark closes it. Doubling it gives one, so
    // 'it''s' yields it's; there are no other escapes. An unclosed text is reported at its opening
    // quote.
    NodePtr parse_string(char quote) {
        const std::size_t start = m_pos++;
        std::string s;
        while (true) {
            if (m_pos >= m_text.size()) {
                m_pos = start;
                fail("the text has no closing quote");
            }
            const char c = m_text[m_pos++];
            if (c == quote) {
                if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                    s += quote;  // a doubled quote stands for one
                    ++m_pos;
                    continue;
                }
                break;
            }
            s += c;
        }
        auto n = std::make_unique<Node>();
        n->value = std::move(s);
        return n;
    }

    // Digits and points are scanned greedily and Decimal::parse judges the run; a rejected run is
    // reported at its first character.
    NodePtr parse_number() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() &&
               ((m_text[m_pos] >= '0' && m_text[m_pos] <= '9') || m_text[m_pos] == '.'))
            ++m_pos;
        const auto d = Decimal::parse(m_text.substr(start, m_pos - start));
        if (!d) {
            m_pos = start;
            fail("not a number");
        }
        auto n = std::make_unique<Node>();
        n->value = *d;
        return n;
    }

    // A name followed by '(' is a call, with blanks allowed between them; any other name must be a
    // column.
    NodePtr parse_name() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && is_ident_char(m_text[m_pos])) ++m_pos;
        const std::string_view name = m_text.substr(start, m_pos - start);
        const std::size_t after_name = m_pos;
        if (eat("(")) {
            const FuncInfo* info = nullptr;
            for (const auto& f : k_functions) {
                if (same_name(f.name, name)) info = &f;
            }
            if (info == nullptr) {
                m_pos = start;
                fail("unknown function '" + std::string(name) + "'");
            }
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::call;
            n->func = info->func;
            // An empty list such as 'getrow()' skips the argument loop. A wrong count such as
            // 'mod(1)' is reported at the function's name.
            if (!eat(")")) {
                do {
                    n->args.push_back(parse_or());
                } while (eat(","));
                if (!eat(")")) fail("')' expected");
            }
            if (n->args.size() != info->arity) {
                m_pos = start;
                fail(std::string(info->name) + " takes " + std::to_string(info->arity) +
                     " argument(s)");
            }
            return grown(std::move(n));
        }
        // eat already skipped blanks while looking for '('; this steps back to the end of the
        // name.
        m_pos = after_name;
        // With no resolver, every name is an unknown column.
        const auto index = m_columns ? m_columns(name) : std::nullopt;
        if (!index) {
            m_pos = start;
            fail("no column '" + std::string(name) + "'");
        }
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::column;
        n->column = *index;
        return n;
    }

    std::string_view m_text;
    const ColumnResolver& m_columns;
    std::size_t m_depth = 0;
    std::size_t m_pos = 0;
};

// Evaluation errors carry no position, unlike parse errors.
[[noreturn]] void type_error(std::string_view what) {
    throw ExpressionError("Expression: " + std::string(what) + ".");
}

// Returns a reference into v, so v must outlive the use; the callers hold their values in locals.
const Decimal& number(const ExprValue& v, std::string_view what) {
    if (const auto* d = std::get_if<Decimal>(&v)) return *d;
    type_error(std::string(what) + " needs a number");
}

// Both numbers at the larger of their scales.
std::pair<std::int64_t, std::int64_t> aligned(const Decimal& a, const Decimal& b, int& scale) {
    // For example, 1.5 (15 at scale 1) and 2 (2 at scale 0) become 15 and 20 at scale 1. A rescale
    // that does not fit throws.
    scale = std::max(a.scale(), b.scale());
    const auto ra = a.rescaled(scale);
    const auto rb = b.rescaled(scale);
    if (!ra || !rb) type_error("a number is too large");
    return {ra->units(), rb->units()};
}

// A null against any value is unordered, so every comparison with a null is false, '<>' included:
// with x null, both 'x = 1' and 'x <> 1' are false. Comparing two non-null values of different
// kinds, such as text and a number, throws.
std::optional<std::partial_ordering> compare(const ExprValue& a, const ExprValue& b) {
    if (a.index() != b.index()) {
        if (std::holds_alternative<std::monostate>(a) || std::holds_alternative<std::monostate>(b))
            return std::nullopt;
        type_error("values of different kinds are compared");
    }
    return std::visit(
        [&](const auto& x) -> std::optional<std::partial_ordering> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return std::nullopt;
            } else {
                const auto& y = std::get<T>(b);
                // Texts use std::string's ordering, so the comparison is byte by byte and case
                // matters.
                return std::partial_ordering(x <=> y);
            }
        },
        a);
}

ExprValue eval(const Node& n, const ExprContext& ctx);

// and and or evaluate their right side only when the left does not decide, and they always yield a
// bool even for number operands.
ExprValue eval_binary(const Node& n, const ExprContext& ctx) {
    if (n.op == Op::and_) {
        if (!as_condition(eval(*n.args[0], ctx))) return false;
        return as_condition(eval(*n.args[1], ctx));
    }
    if (n.op == Op::or_) {
        if (as_condition(eval(*n.args[0], ctx))) return true;
        return as_condition(eval(*n.args[1], ctx));
    }
    const ExprValue a = eval(*n.args[0], ctx);
    const ExprValue b = eval(*n.args[1], ctx);
    switch (n.op) {
        case Op::eq:
        case Op::ne:
        case Op::lt:
        case Op::gt:
        case Op::le:
        case Op::ge: {
            const auto ord = compare(a, b);
            if (!ord) return false;
            switch (n.op) {
                case Op::eq:
                    return *ord == 0;
                case Op::ne:
                    return *ord != 0;
                case Op::lt:
                    return *ord < 0;
                case Op::gt:
                    return *ord > 0;
                case Op::le:
                    return *ord <= 0;
                default:
                    return *ord >= 0;
            }
        }
        case Op::add:
        case Op::sub:
        case Op::mul: {
            // Arithmetic with a null gives a null.
            if (std::holds_alternative<std::monostate>(a) ||
                std::holds_alternative<std::monostate>(b))
                return std::monostate{};
            // '+' joins when the left side is text; text with a number on the left throws in
            // number instead.
            if (n.op == Op::add && std::holds_alternative<std::string>(a)) {
                if (!std::holds_alternative<std::string>(b)) type_error("'+' joins text to text");
                return std::get<std::string>(a) + std::get<std::string>(b);
            }
            const Decimal& x = number(a, "'+', '-' and '*'");
            const Decimal& y = number(b, "'+', '-' and '*'");
            std::int64_t r = 0;
            // Units multiply and scales add: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, which is
            // 0.375. Overflow or a scale beyond Decimal::max_scale throws.
            if (n.op == Op::mul) {
                if (__builtin_mul_overflow(x.units(), y.units(), &r) ||
                    x.scale() + y.scale() > Decimal::max_scale)
                    type_error("a number is too large");
                return Decimal{r, x.scale() + y.scale()};
            }
            // A sum or difference first aligns scales: 1.5 + 2 gives 15 + 20 = 35 at scale 1,
            // which is 3.5.
            int scale = 0;
            const auto [u, v] = aligned(x, y, scale);
            const bool overflow = n.op == Op::add ? __builtin_add_overflow(u, v, &r)
                                                  : __builtin_sub_overflow(u, v, &r);
            if (overflow) type_error("a number is too large");
            return Decimal{r, scale};
        }
        default:
            break;
    }
    return std::monostate{};
}

ExprValue eval_call(const Node& n, const ExprContext& ctx) {
    switch (n.func) {
        // Only the chosen branch is evaluated, so errors in the other branch never arise.
        case Func::if_:
            return as_condition(eval(*n.args[0], ctx)) ? eval(*n.args[1], ctx)
                                                       : eval(*n.args[2], ctx);
        case Func::getrow:
            return Decimal{ctx.row(), 0};
        case Func::rowcount:
            return Decimal{ctx.row_count(), 0};
        case Func::isnull:
            return std::holds_alternative<std::monostate>(eval(*n.args[0], ctx));
        case Func::string: {
            const ExprValue v = eval(*n.args[0], ctx);
            // The string of a null stays null rather than becoming empty text.
            if (std::holds_alternative<std::monostate>(v)) return v;
            return as_text(v);
        }
        // After scales are aligned, the remainder takes the dividend's sign as C++ '%' does.
        // mod(7.5, 2) is 75 % 20 = 15 at scale 1, which is 1.5. A zero divisor gives a null.
        case Func::mod: {
            const ExprValue a = eval(*n.args[0], ctx);
            const ExprValue b = eval(*n.args[1], ctx);
            if (std::holds_alternative<std::monostate>(a) ||
                std::holds_alternative<std::monostate>(b))
                return std::monostate{};
            int scale = 0;
            const auto [u, v] = aligned(number(a, "mod"), number(b, "mod"), scale);
            if (v == 0) return std::monostate{};
            return Decimal{u % v, scale};
        }
        // Each part is rounded to a whole number and clamped to 0..255, then combined as red + 256
        // green + 65536 blue; rgb(0, 128, 0) is 32768. One null part makes the whole result null.
        case Func::rgb: {
            std::int64_t parts[3] = {};
            for (std::size_t i = 0; i < 3; ++i) {
                const ExprValue v = eval(*n.args[i], ctx);
                if (std::holds_alternative<std::monostate>(v)) return std::monostate{};
                const auto whole = number(v, "rgb").rounded(0);
                if (!whole) type_error("rgb needs numbers");
                parts[i] = std::clamp<std::int64_t>(whole->units(), 0, 255);
            }
            return Decimal{parts[0] + parts[1] * 256 + parts[2] * 65536, 0};
        }
    }
    return std::monostate{};
}

// Recursion here is bounded by the height cap the parser enforces.
ExprValue eval(const Node& n, const ExprContext& ctx) {
    switch (n.kind) {
        case Node::Kind::literal:
            return n.value;
        case Node::Kind::column:
            return ctx.column(n.column);
        case Node::Kind::unary_minus: {
            const ExprValue v = eval(*n.args[0], ctx);
            if (std::holds_alternative<std::monostate>(v)) return v;
            const Decimal& d = number(v, "'-'");
            return Decimal{-d.units(), d.scale()};
        }
        case Node::Kind::not_:
            // A null counts as false, so 'not' of a null is true.
            return !as_condition(eval(*n.args[0], ctx));
        case Node::Kind::binary:
            return eval_binary(n, ctx);
        case Node::Kind::call:
            return eval_call(n, ctx);
    }
    return std::monostate{};
}

}  // namespace

// Keeps the source text beside the tree.
Expression::Expression(std::string text, std::unique_ptr<Node> root)
    : m_text{std::move(text)}, m_root{std::move(root)} {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

// Throws ExpressionError for any syntax fault, unknown function or unknown column; the tree keeps
// resolved column indexes, not names.
Expression Expression::parse(std::string_view text, const ColumnResolver& columns) {
    Parser p{text, columns};
    NodePtr root = p.parse_all();
    return Expression{std::string(text), std::move(root)};
}

ExprValue Expression::evaluate(const ExprContext& ctx) const {
    return eval(*m_root, ctx);
}

// Decimals are rounded to whole numbers and bools become 1 or 0; text, dates and nulls give
// nullopt.
std::optional<long> as_long(const ExprValue& v) {
    if (const auto* d = std::get_if<Decimal>(&v)) {
        if (const auto r = d->rounded(0)) return static_cast<long>(r->units());
        return std::nullopt;
    }
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return std::nullopt;
}

// Only true or a nonzero number counts; 0.00, text, dates and null are all false.
bool as_condition(const ExprValue& v) {
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* d = std::get_if<Decimal>(&v)) return d->units() != 0;
    return false;
}

// A null becomes empty text, a bool becomes "true" or "false", and a date is written in ISO form.
std::string as_text(const ExprValue& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const Decimal& d) const { return d.to_general(); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Date& d) const { return to_iso(d); }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace host::grid
