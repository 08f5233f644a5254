#pragma once
// For scripts that tests run in the client's web view: `readLines(body, onLine)` reads the body
// of the bridge's receiving stream as the page does and calls `onLine` with each text (the empty
// lines that only open the stream are skipped). A statement to put inside a function body.
namespace zelvik::test {

inline constexpr const char* kReadLinesJs = R"JS(
  const readLines = async (body, onLine) => {
    const reader = body.getReader();
    const decoder = new TextDecoder();
    let carry = "";
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      carry += decoder.decode(value, { stream: true });
      for (let i = carry.indexOf("\n"); i >= 0; i = carry.indexOf("\n")) {
        if (i > 0) onLine(carry.slice(0, i));
        carry = carry.slice(i + 1);
      }
    }
  };
)JS";

} // namespace zelvik::test
