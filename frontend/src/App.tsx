import { Frame } from "./components/Frame";
import { StoreProvider, type AppStore } from "./store";

export function App({ store }: { store: AppStore }) {
  return (
    <StoreProvider store={store}>
      <Frame />
    </StoreProvider>
  );
}
