// The class names and itemprops that mark a post's parts on the service's pages.
#include "page/EntryMarkup.h"

#include "core/Ascii.h"

#include <utility>

namespace velmorix {

namespace {

// schema.org's BlogPosting and Comment, as the service's entry pages carry them.
constexpr std::pair<std::string_view, EntryPart> kItemprops[] = {
    {"headline", EntryPart::Title},  {"articleBody", EntryPart::Text}, {"datePublished", EntryPart::Date},
    {"comment", EntryPart::Comment}, {"text", EntryPart::CommentText},
};

constexpr std::pair<std::string_view, EntryPart> kClasses[] = {
    // site schemes
    {"aentry-post__title", EntryPart::Title},
    {"b-singlepost-title", EntryPart::Title},
    {"aentry-post__text", EntryPart::Text},
    {"b-singlepost-body", EntryPart::Text},
    {"aentry-head__date", EntryPart::Date},
    {"b-singlepost-author-date", EntryPart::Date},
    {"b-leaf", EntryPart::Comment},
    {"b-leaf-article", EntryPart::CommentText},
    {"b-leaf-subject", EntryPart::CommentSubject},
    {"mdspost-comment", EntryPart::Comment},
    {"mdspost-comment__body", EntryPart::CommentText},
    {"b-leaf-header", EntryPart::Controls}, // who and when, and the comment's links
    {"b-leaf-footer", EntryPart::Controls},
    {"aentry-tags", EntryPart::Controls},
    {"aentry-post__tags", EntryPart::Controls},
    {"b-singlepost-tags", EntryPart::Controls},
    {"b-singlepost-standout", EntryPart::Controls},
    {"b-adv", EntryPart::Controls},
    {"lj-like", EntryPart::Controls},
    {"ljsale", EntryPart::Controls},
    // journal styles
    {"entry-title", EntryPart::Title},
    {"asset-name", EntryPart::Title},
    {"subject", EntryPart::Title},
    {"entry-content", EntryPart::Text},
    {"entry-text", EntryPart::Text},
    {"entry_text", EntryPart::Text},
    {"entrytext", EntryPart::Text},
    {"asset-body", EntryPart::Text},
    {"entry-date", EntryPart::Date},
    {"datetime", EntryPart::Date},
    {"date", EntryPart::Date},
    {"time", EntryPart::Date}, // the light pages' span
    {"comment", EntryPart::Comment},
    {"ljcmt_full", EntryPart::Comment},
    {"comment-content", EntryPart::CommentText},
    {"comment-body", EntryPart::CommentText},
    {"comment-text", EntryPart::CommentText},
    {"comment-title", EntryPart::CommentSubject},
    {"comment-subject", EntryPart::CommentSubject},
    {"ljtags", EntryPart::Controls},
    {"entry-interaction-links", EntryPart::Controls},
    {"comment-interaction-links", EntryPart::Controls},
};

// The next space-separated token of tokens, taken off its front; empty at the end.
std::string_view nextToken(std::string_view &tokens)
{
    while (!tokens.empty() && isAsciiSpace(tokens.front()))
        tokens.remove_prefix(1);
    std::size_t end = 0;
    while (end < tokens.size() && !isAsciiSpace(tokens[end]))
        ++end;
    const std::string_view token = tokens.substr(0, end);
    tokens.remove_prefix(end);
    return token;
}

// The light pages of 2011 (the `?format=light` view), which name their containers by id only.
constexpr std::pair<std::string_view, EntryPart> kIds[] = {
    {"entrysubj", EntryPart::Title},
    {"entry", EntryPart::Text},
    {"Comments", EntryPart::Comments},
};

bool containsIgnoringAsciiCase(std::string_view text, std::string_view lowerWord)
{
    if (lowerWord.size() > text.size())
        return false;
    for (std::size_t i = 0; i + lowerWord.size() <= text.size(); ++i) {
        if (equalsIgnoringAsciiCase(text.substr(i, lowerWord.size()), lowerWord))
            return true;
    }
    return false;
}

// The first token of tokens (space-separated) that table knows, in the table's order of
// precedence: the part of the token listed first wins.
template <std::size_t N>
EntryPart firstKnown(std::string_view tokens, const std::pair<std::string_view, EntryPart> (&table)[N])
{
    std::size_t best = N;
    while (!tokens.empty()) {
        const std::string_view token = nextToken(tokens);
        for (std::size_t i = 0; i < best; ++i) {
            if (table[i].first == token) {
                best = i;
                break;
            }
        }
    }
    return best < N ? table[best].second : EntryPart::None;
}

} // namespace

EntryMark entryMarkOf(std::string_view itemprop, std::string_view classNames, std::string_view id)
{
    if (const EntryPart part = firstKnown(itemprop, kItemprops); part != EntryPart::None)
        return {part, true};
    if (const EntryPart part = firstKnown(classNames, kClasses); part != EntryPart::None)
        return {part, false};
    // An id is one name: a space in it makes it another id, never two.
    for (const auto &[name, part] : kIds) {
        if (name == id)
            return {part, false};
    }
    return {};
}

namespace {

bool hasClass(std::string_view tokens, std::string_view name)
{
    while (!tokens.empty()) {
        if (nextToken(tokens) == name)
            return true;
    }
    return false;
}

} // namespace

bool isCollapsedCommentMark(std::string_view classNames)
{
    return hasClass(classNames, "mdspost-comment--collapsed") || hasClass(classNames, "b-leaf-collapsed") ||
           (hasClass(classNames, "comment-wrapper") && hasClass(classNames, "partial"));
}

long long commentNumberOfId(std::string_view id)
{
    constexpr std::size_t kMaxDigits = 18; // fits in 64 bits
    if (id.substr(0, 8) == "comment-")
        id.remove_prefix(8);
    for (const std::string_view prefix :
         {std::string_view("ljcmt"), std::string_view("cmt"), std::string_view("t")}) {
        if (id.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = id.substr(prefix.size());
        if (digits.empty() || digits.size() > kMaxDigits)
            return 0;
        long long n = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            n = n * 10 + (c - '0');
        }
        return n;
    }
    return 0;
}

bool isTextBlock(std::string_view name)
{
    for (std::string_view b : {"div", "td", "article", "section", "main", "blockquote", "center"}) {
        if (name == b)
            return true;
    }
    return false;
}

bool isChromeBlock(std::string_view name, std::string_view classNames, std::string_view id)
{
    for (std::string_view c : {"header", "footer", "nav", "form", "aside", "menu", "select"}) {
        if (name == c)
            return true;
    }
    const auto says = [](std::string_view names) {
        for (std::string_view word :
             {"header", "footer", "nav", "menu", "sidebar", "recommend", "login", "search", "banner"}) {
            if (containsIgnoringAsciiCase(names, word))
                return true;
        }
        return false;
    };
    return says(classNames) || says(id);
}

std::optional<std::string> refreshAddress(std::string_view content)
{
    // "<seconds>[;,] [url=]<address>", the address perhaps quoted.
    const std::size_t separator = content.find_first_of(";,");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = trimmedAscii(content.substr(separator + 1));
    if (rest.size() >= 3 && equalsIgnoringAsciiCase(rest.substr(0, 3), "url")) {
        std::string_view afterName = trimmedAscii(rest.substr(3));
        if (!afterName.empty() && afterName.front() == '=')
            rest = trimmedAscii(afterName.substr(1));
    }
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const char quote = rest.front();
        rest.remove_prefix(1);
        const std::size_t close = rest.find(quote);
        if (close != std::string_view::npos)
            rest = rest.substr(0, close);
    }
    if (rest.empty())
        return std::nullopt;
    return std::string(rest);
}

} // namespace velmorix
