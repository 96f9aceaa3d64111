{{%AUTOESCAPE context="HTML"}}
<table class="toplamlar">
<tr><th>Toplam:</th><td>{{TOPLAM}}</td></tr>
<tr><th>İndirim Toplam:</th><td>{{INDIRIMTOPLAM}}</td></tr>
<tr><th>Ara Toplam:</th><td>{{ARATOPLAM}}</td></tr>
<tr><th>Vergi:</th><td>{{VERGI}}</td></tr>
<tr class="genel"><th>Genel Toplam:</th><td id="geneltoplam">{{GENELTOPLAM}}</td></tr>
</table>
