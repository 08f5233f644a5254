import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { systemClock } from "../runtime/clock";
import { createVisualEffects } from "../runtime/visualEffects";
import { StoreProvider, type AppStore } from "../store";
import { flush, scriptedNative, startedStore, type Native } from "../store/testing/scriptedNative";
import { linksAnswer, SUB_URL } from "../store/testing/subscriptions";
import { PageServicesProvider, type PageServices } from "./services";
import { SettingsPage } from "./SettingsPage";

// Wiring the browser tests do not reach: the 4 s delete confirmation and the 128-entry limit.

const WINDOWS = { value: { hwid: "hw-1", os: "Windows", osVersion: "10", model: "PC", arch: "x86_64" } };

function services(native: Native): PageServices {
  return {
    commands: native.deps.commands,
    openLink: vi.fn(async () => {}),
    clipboard: { write: vi.fn(async () => {}), read: vi.fn(async () => "") },
    autostart: { isEnabled: async () => false, enable: async () => {}, disable: async () => {} },
    clock: systemClock,
    visibility: { hidden: () => false, subscribe: () => () => {} },
    effects: createVisualEffects({ storage: null, matchMedia: null }),
  };
}

let store: AppStore;
function show(native: Native, page: React.ReactNode) {
  return render(
    <StoreProvider store={store}>
      <PageServicesProvider services={services(native)}>{page}</PageServicesProvider>
    </StoreProvider>,
  );
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  store?.dispose();
  vi.useRealTimers();
});

describe("settings page", () => {
  it("asks again for 4 s before deleting the subscription", async () => {
    const native = scriptedNative({ fetch_subscription: () => linksAnswer(["A", "B"]) });
    store = await startedStore(native);
    await act(async () => {
      await store.getState().loadSubscription(SUB_URL);
    });
    show(native, <SettingsPage />);
    fireEvent.click(screen.getByRole("button", { name: "Удалить" }));
    expect(screen.getByRole("button", { name: "Нажмите ещё раз, чтобы удалить" })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(4_000));
    fireEvent.click(screen.getByRole("button", { name: "Удалить" }));
    await act(() => vi.advanceTimersByTimeAsync(3_999));
    fireEvent.click(screen.getByRole("button", { name: "Нажмите ещё раз, чтобы удалить" }));
    await act(flush);
    expect(store.getState().profile).toBeNull();
    expect(screen.getByText("Нет подписки")).toBeTruthy();
  });

  it("disables adding at 128 applications and enables it again after a removal", async () => {
    const native = scriptedNative({ device_info: () => WINDOWS });
    store = await startedStore(native);
    const list = Array.from({ length: 128 }, (_, i) => `app${i}.exe`);
    act(() => void store.getState().updateSettings({ appRoutes: { mode: "include", apps: list } }));
    show(native, <SettingsPage />);
    const apps = within(screen.getByRole("region", { name: "Приложения в VPN · TUN" }));
    const add = () => apps.getByRole("button", { name: "Добавить" }) as HTMLButtonElement;
    const browse = () => apps.getByRole("button", { name: "Выбрать .exe" }) as HTMLButtonElement;
    expect([add().disabled, browse().disabled]).toEqual([true, true]);
    fireEvent.click(apps.getByRole("button", { name: "Убрать app7.exe" }));
    expect(store.getState().settings.appRoutes.apps).toHaveLength(127);
    expect(browse().disabled).toBe(false);
  });
});
