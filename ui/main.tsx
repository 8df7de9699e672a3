import { render } from "preact";

import { App } from "./views/App";
import "./styles/global.css";

render(<App />, document.getElementById("root")!);
