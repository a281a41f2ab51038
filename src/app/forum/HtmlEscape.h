// Text written into HTML as text: the one escaping of the forum's table and its post page.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::forum {

// Whether ' and " become character references as well: inside a quoted attribute and in
// the table's cells they must, in an element's content they may stay as they are.
enum class HtmlQuotes { Escape, Keep };

// text with & < > written as &amp; &lt; &gt;, and ' " as &#39; &quot; when quotes says so.
// No GBK byte is one of the five, so GBK text is walked byte by byte.
std::string escapeHtml(std::string_view text, HtmlQuotes quotes);

} // namespace tarvel::forum
