{{%AUTOESCAPE context="HTML"}}
{{#UYARI}}<p class="ileti hata">{{METIN}}</p>{{/UYARI}}
{{#BOS}}<p class="bos">Sepetiniz boş.</p>{{/BOS}}
{{#DOLU}}
<div class="dugmeler">
<form method="post" action="/m/sepet/hepsi"><input type="hidden" name="csrf" value="{{CSRF}}"><input type="hidden" name="secim" value="1"><button type="submit" id="hepsisec">Hepsini Seç</button></form>
<form method="post" action="/m/sepet/hepsi"><input type="hidden" name="csrf" value="{{CSRF}}"><input type="hidden" name="secim" value="0"><button type="submit" id="secimkaldir">Seçimleri Kaldır</button></form>
</div>
{{/DOLU}}
{{#SATIR}}
<div class="satir sepet{{#SECILI}} secili{{/SECILI}}" id="satir{{SIRANO}}">
<div class="ust"><b class="kod">{{BARKOD}}</b> <span class="durum d{{DURUM}}">{{DURUMYAZI}}</span></div>
<div class="ad">{{STOKADI}}</div>
<div class="tutarlar">
<span>Birim Fiyat <b>{{BIRIMFIYAT}}</b></span>
<span>İndirim Oran <b>{{INDIRIM}}</b></span>
<span>Net Fiyat <b>{{NETFIYAT}}</b></span>
<span>Vergi Tutarı <b>{{VERGI}}</b></span>
<span>Net Tutar <b>{{NETTUTAR}}</b></span>
</div>
<div class="islemler">
<form method="post" action="/m/sepet/sec"><input type="hidden" name="csrf" value="{{CSRF}}"><input type="hidden" name="sirano" value="{{SIRANO}}"><input type="hidden" name="secim" value="{{YENISECIM}}"><button type="submit" class="sec">{{SECYAZI}}</button></form>
<form method="post" action="/m/sepet/degistir" class="degistir"><input type="hidden" name="csrf" value="{{CSRF}}"><input type="hidden" name="sirano" value="{{SIRANO}}"><label>Miktar <input name="miktar" type="number" inputmode="decimal" min="1" step="any" value="{{MIKTAR}}" required></label><button type="submit">Satır Değiştir</button></form>
<form method="post" action="/m/sepet/sil" class="sil"><input type="hidden" name="csrf" value="{{CSRF}}"><input type="hidden" name="sirano" value="{{SIRANO}}"><button type="submit" class="sil">Satır Sil</button></form>
</div>
</div>
{{/SATIR}}
{{#DOLU}}
{{>TOPLAMLAR}}
<form method="post" action="/m/sepet/gonder" class="kutu gonder">
<input type="hidden" name="csrf" value="{{CSRF}}">
<fieldset><legend>Teslim Durumu</legend>
{{#TESLIM}}<label><input type="radio" name="teslim" value="{{ID}}"{{#SECILI}} checked{{/SECILI}}> {{ADI}}</label>{{/TESLIM}}
</fieldset>
<label for="kargo">Kargo</label>
<select id="kargo" name="kargo">
<option value=""> </option>
{{#KARGOTUR}}<optgroup label="{{ADI}}">{{#FIRMA}}<option value="{{TUR}}:{{NO}}"{{#SECILI}} selected{{/SECILI}}>{{ADI}}</option>{{/FIRMA}}</optgroup>{{/KARGOTUR}}
</select>
<label for="aciklama">Mesaj</label>
<textarea id="aciklama" name="aciklama" rows="3" maxlength="1000">{{ACIKLAMA}}</textarea>
<button type="submit" id="gonderbtn" class="ana">Gönder</button>
</form>
{{/DOLU}}
