import { useEffect, useState } from "react";
import { getBridge } from "./bridge";
import { buildConfig } from "./config/build";

// The first screen until the real ones land: the product name and the running version (the
// build's version until the native side has answered).
export function App() {
  const [version, setVersion] = useState(buildConfig.version);
  useEffect(() => {
    let live = true;
    getBridge()
      .then((bridge) => bridge.appVersion())
      .then((v) => {
        if (live && v) setVersion(v);
      })
      .catch(() => {
        // Without an answer the build's version stands.
      });
    return () => {
      live = false;
    };
  }, []);
  return (
    <main
      style={{
        minHeight: "100vh",
        margin: 0,
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        background: "#0b1020",
        color: "#e8ecf8",
        fontFamily: "system-ui, sans-serif",
      }}
    >
      <h1 data-testid="product-name">{buildConfig.productName}</h1>
      <p data-testid="product-version">{version}</p>
    </main>
  );
}
