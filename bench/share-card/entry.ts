// What the benchmark page calls directly: the invite card's drawing, from the app's own module.
export { drawInviteCard } from "../../web/src/bridge/inviteCard";
