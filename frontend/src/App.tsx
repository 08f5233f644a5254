import { buildConfig } from "./config/build";

// The first screen until the real ones land: the product name and its version.
export function App() {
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
      <p data-testid="product-version">{buildConfig.version}</p>
    </main>
  );
}
