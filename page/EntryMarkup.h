// What an element of a journal post page is to the post: its title, its text, its date, a comment
// and a comment's parts, or the service's controls inside them. Read from the element's own
// attributes: schema.org microdata (itemprop) first, then the class names of the service's site
// schemes (the new "aentry" and the classic "b-singlepost" entry pages, "b-leaf" comments) and of
// the common journal styles ("entry-content", "comment-content" and their kin).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorix {

enum class EntryPart {
    None,
    Title,
    Text,
    Date,
    Comment,        // one comment, with its subject, author line, text and controls
    Comments,       // the block of all the comments: each marked part inside is a comment of its own
    Block,          // not a mark: a block that may hold the text where nothing is marked
    LooseTitle,     // not a mark: a light page's subject (bold in italic in a font), where nothing is marked
    CommentText,    // the words of one comment
    CommentSubject, // a comment's own title
    Controls,       // tags, likes, share buttons, ads, a comment's header and links: the service's
};

struct EntryMark {
    EntryPart part = EntryPart::None;
    bool microdata = false; // said by itemprop, which beats a class name
};

// itemprop and class as written (space-separated tokens; either may be empty), and the id, which
// names the containers of the light pages that carry no class for them.
EntryMark entryMarkOf(std::string_view itemprop, std::string_view classNames, std::string_view id = {});

// True when the element's classes mark a comment shown only as its header, its words behind an
// "Expand" link: the site scheme's collapsed comment, Dreamwidth's partial comment wrapper.
bool isCollapsedCommentMark(std::string_view classNames);

// A comment's number from the id its element (or the element around it) carries: "t123" (the site
// schemes), "cmt123" and "comment-cmt123" (Dreamwidth and its kin), "ljcmt123" (older styles); 0 when
// the id names none.
long long commentNumberOfId(std::string_view id);
// A block that may hold a post's text where no rule names its parts (the light "lynx" page, styles
// of their own): the post is then the block with the most text of its own before the comments.
bool isTextBlock(std::string_view name);
// The site's own parts around a post, never its text: the header, footer, navigation, forms, side
// and recommendation blocks, by element or by a class or id that says so.
bool isChromeBlock(std::string_view name, std::string_view classNames, std::string_view id);

// The address of a meta refresh's content ("0; URL=…", "5;url='…'"), as written; nothing when the
// content names none.
std::optional<std::string> refreshAddress(std::string_view content);

} // namespace velmorix
