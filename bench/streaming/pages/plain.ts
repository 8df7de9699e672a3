import { createMarker } from "./marker";
import { readAnswer, reportReady } from "./stream-reader";

const list = document.getElementById("list")!;
const text = document.createTextNode("");
list.append(text);
const mark = createMarker();
reportReady(document.querySelector("textarea")!);
void readAnswer((pieces, before) => {
  text.appendData(pieces.join(""));
  list.scrollTop = list.scrollHeight;
  mark(before + pieces.length);
});
