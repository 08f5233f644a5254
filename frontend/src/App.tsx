import { MainRoad } from "./pages/MainRoad";
import { StoreProvider, type AppStore } from "./store";

export function App({ store }: { store: AppStore }) {
  return (
    <StoreProvider store={store}>
      <MainRoad />
    </StoreProvider>
  );
}
